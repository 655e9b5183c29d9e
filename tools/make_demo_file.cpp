// Writes the synthetic game file: make-demo-file PATH.

#include <cstdio>

#include "synthetic_game.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-file PATH\n");
    return 2;
  }
  if (!WriteFileBytes(argv[1], MakeSyntheticGame())) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
