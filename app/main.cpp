/*
 * Hands the arguments and ProgramMain to PlatformMain and returns its answer.
 */
#include "app/frame.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  return PlatformMain(argc, argv, ProgramMain);
}
