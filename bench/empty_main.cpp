// A C++ program that does nothing: its peak heap is the
// C++ runtime's fixed pool, which every restorer carries.
#include <exception>

int main() {
    // A use of the C++ runtime, so that the linker keeps it.
    std::set_terminate(std::get_terminate());
    return 0;
}
