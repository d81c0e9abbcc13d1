// The module's sized delete: a large block (a list of findings or matches, an
// index over the text, a result's buffer) gives its pages back to the system
// as it is freed, then goes to the ordinary delete. The allocator's own
// thresholds rise as a process frees large blocks, after which it keeps every
// freed block resident for reuse; a call's stages each allocate lists a little
// larger than the last one freed, so without this a call held the memory of
// blocks it had already freed (a quarter of its peak on the corpus texts).
//
// The definition is local to the module (native.map exports only the init
// function): the interpreter and other libraries keep their own delete, and
// blocks the module did not allocate never reach this one. Only the size the
// caller states is used, so a block from any allocator behind operator new is
// handled alike.
#include <new>

#include "vk/binding/freed_pages.hpp"

// The unsized delete stays the one the process has (libstdc++'s, or an
// allocator's that replaces operator new), and the sized one goes to it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif

void operator delete(void* block, std::size_t bytes) noexcept {
  if (block != nullptr) vk::binding::release_block_pages(block, bytes);
  ::operator delete(block);
}
