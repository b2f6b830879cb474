#pragma once

namespace quorvia {

// Asks that the memory which large work freed (a refresh pass over a large root, a long list
// read) go back to the system once the work has settled: a second after the last ask, on a
// worker. The allocator keeps it otherwise, for as long as the program runs.
void releaseFreedMemorySoon();

} // namespace quorvia
