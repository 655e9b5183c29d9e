// Entry point; command-line arguments are not used.

#include "velloran/app.hpp"

int main() {
  return RunVelloran();
}
