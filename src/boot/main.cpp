#include <cstdio>

int main() { std::puts("zorva-view"); return 0; }
