"""Several threads calling at once: started together behind a barrier,
joined, and what any of them raised handed back to the test's thread.

    errors = run_together(8, lambda index: work(index))
    assert not errors
"""

import threading


def run_together(count, work):
    """Runs work(index) for index 0..count-1, each on a thread of its own,
    all released at once; returns the exceptions the threads raised."""
    barrier = threading.Barrier(count)
    errors = []

    def run(index):
        try:
            barrier.wait()
            work(index)
        except Exception as exc:  # reported by the caller, on the test's thread
            errors.append(exc)

    workers = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return errors
