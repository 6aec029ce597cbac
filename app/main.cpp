#include <cstdio>
int main() { std::puts("roundup"); return 0; }
