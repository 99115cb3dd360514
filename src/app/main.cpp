#include "app/application.h"

#include <cstdio>

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return velorin::app::runProgram();
}
