/*
 * Makes a uniquely named directory under /tmp, enters it and fills it; failing to create it or to
 * write the game file ends the program with status 2.
 */
#include "game_folder.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "synthetic_game.hpp"

GameFolder::GameFolder() {
  char pattern[] = "/tmp/velloran-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
  ResetGame();
}

GameFolder::~GameFolder() {
  // Leaves the folder before deleting it; the error code keeps a failed removal from throwing.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void GameFolder::ResetGame() const {
  if (!WriteFileBytes(path_ + "/DUNE2.EXE", MakeSyntheticGame())) {
    std::fprintf(stderr, "cannot write %s/DUNE2.EXE\n", path_.c_str());
    std::exit(2);
  }
}
