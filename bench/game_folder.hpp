// A temporary folder holding the synthetic DUNE2.EXE, made the current directory while the
// object lives.
#pragma once

#include <string>

class GameFolder {
 public:
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Writes the synthetic game file anew.
  void ResetGame() const;

 private:
  std::string path_;
  std::string previous_;
};
