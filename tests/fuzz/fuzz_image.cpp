// Any image file, in both faces: a file of at most 4096 bytes lands at the start of the image
// and nothing after it changes; a longer one is refused with the image untouched; saving writes
// the image back exactly.
#include <cstring>

#include "fuzz_env.h"
#include "image/load_image.h"
#include "image/save_image.h"
#include "platform/console.h"
#include "platform/process.h"
#include "state/state.h"

using namespace vemko;

namespace {

uint8_t Before(size_t i) {
  return static_cast<uint8_t>(i * 7 + 3);
}

void LoadInFace(const uint8_t* data, size_t size, bool interactive) {
  fuzz::World& w = fuzz::FreshWorld();
  fuzz::WriteFile("img.bin", data, size);
  for (size_t i = 0; i < kImageSize; ++i) State.Image[i] = Before(i);
  State.ImageLength = 77;
  State.McuSize = 4096;
  State.ColorDisplay = 1;
  State.ReadFileName = kNoFile;
  State.Interactive = interactive;
  if (interactive) {
    SetConsoleMode(ConsoleMode::Grid);
    w.keys.Char(13);  // closes the message box of a refused file
  }
  try {
    LoadImage("img.bin");
  } catch (const ExitRequest&) {
    fuzz::Broken("a readable image file ended the program");
  } catch (const KeysExhausted&) {
    fuzz::Broken("loading waited for more than one key");
  }
  fuzz::Check(State.ReadFileName == "img.bin", "ReadFileName is not the name loaded");
  size_t kept = 0;
  if (size <= kImageSize) {
    fuzz::Check(State.ImageLength == size, "ImageLength differs from the file's size");
    fuzz::Check(State.ImageFromFile == 1, "ImageFromFile not set after a load");
    fuzz::Check(std::memcmp(State.Image.data(), data, size) == 0, "image differs from the file");
    kept = size;
  } else {
    fuzz::Check(State.ImageLength == 77 && State.ImageFromFile == 0,
                "a refused file changed ImageLength or ImageFromFile");
    if (!interactive)
      fuzz::Check(w.out.text.find("File size not approperiate (>4KB)") != std::string::npos,
                  "a refused file without its message");
  }
  for (size_t i = kept; i < kImageSize; ++i)
    if (State.Image[i] != Before(i)) fuzz::Broken("a byte past the file changed");

  if (!interactive) {
    State.WriteFileName = "out.bin";
    SaveImage();
    std::string saved = fuzz::ReadFile("out.bin");
    fuzz::Check(saved.size() == kImageSize &&
                    std::memcmp(saved.data(), State.Image.data(), kImageSize) == 0,
                "the saved file is not the image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadInFace(data, size, false);
  LoadInFace(data, size, true);
  return 0;
}
