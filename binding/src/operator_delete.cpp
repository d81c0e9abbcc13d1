// The module's sized delete: a large block (a list of findings or matches, an
// index over the text, a result's buffer) gives its pages back to the system
// as it is freed, then goes to the ordinary delete. The allocator's own
// thresholds rise as a process frees large blocks, after which it keeps every
// freed block resident for reuse; a call's stages each allocate lists a little
// larger than the last one freed, so without this a call held the memory of
// blocks it had already freed (a quarter of its peak on the corpus texts).
//
// The definition is local to the module (native.map exports only the init
// function): the interpreter and other libraries keep their own delete. The
// module's inline code may also free here a block that libstdc++ allocated
// out of line (a string's buffer from basic_string::_M_create); that is the
// same operator new behind both, so it is handled alike. Where the allocator
// can tell a block's usable size, the released range never goes past it, so
// a delete stating a wrong size cannot touch a neighbouring block. The
// sanitized build leaves this file out: its own sized delete checks sizes.
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "vk/binding/freed_pages.hpp"

// The unsized delete stays the one the process has (libstdc++'s, or an
// allocator's that replaces operator new), and the sized one goes to it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif

void operator delete(void* block, std::size_t bytes) noexcept {
  if (block != nullptr && bytes >= vk::binding::kReleaseBlockMinBytes && bytes < vk::binding::kReleaseBlockMaxBytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // glibc's operator new is malloc underneath, so the block's usable size
    // bounds what may be released.
    const std::size_t usable = malloc_usable_size(block);
    if (usable < bytes) bytes = usable;
#endif
    vk::binding::release_block_pages(block, bytes);
  }
  ::operator delete(block);
}
