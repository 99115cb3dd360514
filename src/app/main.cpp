#include <cstdio>

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::puts("Velorin started.");
  return 0;
}
