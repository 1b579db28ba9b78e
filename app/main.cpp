#include <cstdio>

int main() {
    std::fputs("tarvik: the command line is not built yet\n", stderr);
    return 1;
}
