// A ceiling on the size of one allocation through operator new, for tests of what code does when
// memory runs out: while a limit is set, a larger request throws std::bad_alloc (or returns null
// from the non-throwing forms). The program's operators new and delete are replaced for that.
#pragma once

#include <cstddef>

class AllocationLimit {
  public:
    explicit AllocationLimit(std::size_t largest_bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};
