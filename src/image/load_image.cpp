#include "image/load_image.h"

#include <algorithm>
#include <cstdint>

#include "image/checksum.h"
#include "image/hex_view.h"
#include "image/image_origin.h"
#include "image/intel_hex.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dirs.h"
#include "platform/error_line.h"
#include "platform/files.h"
#include "state/state.h"
#include "ui/glyph_text.h"
#include "ui/message_box.h"
#include "ui/progress_bar.h"
#include "ui/stderr_lines.h"
#include "ui/text.h"

namespace vemko {

namespace {

constexpr char kTooLarge[] = "File size not approperiate (>4KB)";
// No Intel HEX text for a 4 KB image comes near this; a bigger file is taken as raw.
constexpr uint32_t kMaxHexText = 1 << 20;

// The image stays as it was; in the batch face the step has failed, so the run stops.
void Refuse(const std::string& why) {
  MessageBox(why);
  if (!State.Interactive) State.ErrorFlag = 1;
}

// Text under an Intel HEX name that is not Intel HEX, or whose records are broken: the image stays
// as it was, and the batch face's step has failed, said on stderr beside the other refusals.
void RefuseNotIntelHex(const std::string& why) {
  if (State.Interactive) {
    MessageBox(why);
    return;
  }
  PrintErrorLine("vemko: error: " + NameInLine(State.ReadFileName) + ": " + why);
  State.ErrorFlag = 1;
}

// Shows the label, then fills the first length bytes of the image, one pass per byte with the
// progress display; the extra last pass puts nothing in and ends the display at 100 %. The file
// is accepted by now: with --fill the whole image takes the fill first.
template <class PutByte>
void FillImage(uint32_t length, PutByte putByte) {
  FillBeforeLoad();
  if (State.Interactive) {
    MoveToStatusLabel();
    // Cut at the row's end: a long name must not wrap off the bottom row and scroll the screen.
    WriteGlyphs("Loading " + NameToCp437(State.ReadFileName) + Spaces(15));
  } else {
    WriteText("Loading file ");
    WriteName(State.ReadFileName);
    WriteText(" ");
  }
  MarkBarPosition();
  State.ImageLength = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i <= length; ++i) {
    if (i < length) putByte(i);
    ShowProgress(i, length, 4);
  }
  MarkImage(0, length, ByteOrigin::File);
  State.ImageFromFile = 1;
}

bool LoadRaw(const std::string& content) {
  if (content.size() > static_cast<size_t>(kImageSize)) {
    Refuse(kTooLarge);
    return false;
  }
  FillImage(static_cast<uint32_t>(content.size()),
            [&](uint32_t i) { State.Image[i] = static_cast<uint8_t>(content[i]); });
  return true;
}

// The file's bytes, read to its end whatever kind of file it is (a pipe has no size to ask
// for), but never more than limit + 1: enough to know that it is too long.
std::string ReadUpTo(File& file, size_t limit) {
  std::string content(limit + 1, '\0');
  int got = 0;
  Error err;
  if (!ReadRecords(file, content.data(), static_cast<int>(content.size()), &got, &err)) Fatal(err);
  content.resize(static_cast<size_t>(got));
  return content;
}

bool LoadIntelHex(const std::string& content) {
  IntelHexImage hex = ParseIntelHex(content);
  if (hex.status == IntelHexImage::kTooLarge) {
    Refuse(kTooLarge);
    return false;
  }
  if (hex.status == IntelHexImage::kBadRecord) {
    RefuseNotIntelHex(hex.message);
    return false;
  }
  // Gaps and the rest are erased, so that they program as blank, or hold the fill of --fill.
  const bool erase = State.LoadFill < 0;
  FillImage(hex.length, [&](uint32_t i) {
    if (erase || hex.covered[i]) State.Image[i] = hex.bytes[i];
  });
  if (erase) {
    std::copy(hex.bytes.begin() + hex.length, hex.bytes.end(), State.Image.begin() + hex.length);
    MarkImage(hex.length, kImageSize, ByteOrigin::None);
  }
  return true;
}

ByteFigures FiguresOf(const Checksums& c, uint64_t bytes) {
  return {true, bytes, c.crc32, c.sum16};
}

void NoteLoadFigures(const std::string& content) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
  State.Loaded.name = State.ReadFileName;
  State.Loaded.file = FiguresOf(ChecksumsOf(bytes, content.size()), content.size());
  State.Loaded.firmware = FiguresOf(ImageChecksums(), State.ImageLength);
}

// What the batch face tells of an image loaded: its length and the figures to check it by.
void SayImageFigures() {
  const unsigned length = State.ImageLength;
  Inform("image", NameInLine(State.ReadFileName) + ": " + std::to_string(length) +
                      (length == 1 ? " byte, " : " bytes, ") + FormatChecksums(ImageChecksums()));
}

// Under an Intel HEX name, binary bytes are most likely a raw image named so by mistake.
void WarnOfBinaryUnderHexName() {
  if (State.Interactive) {
    MessageBox("Binary bytes under an Intel HEX name: loaded as raw bytes");
    return;
  }
  Warn(NameInLine(State.ReadFileName) +
       " is named as Intel HEX but holds binary bytes: loaded as raw bytes");
}

// Intel HEX text under another name is loaded as the bytes of its text, which no chip runs.
void WarnOfIntelHexLoadedRaw() {
  if (State.Interactive) {
    MessageBox("Intel HEX text loaded as raw bytes: name the file .hex or .ihx");
    return;
  }
  Warn(NameInLine(State.ReadFileName) +
       " looks like Intel HEX but is loaded as raw bytes: only a name ending in .hex or .ihx is "
       "read as Intel HEX");
}

// path opens the file named State.ReadFileName; kNoFile loads nothing.
void LoadImageFrom(const std::string& path) {
  bool loaded = false, hexUnderAnotherName = false, binaryUnderHexName = false;
  if (path != kNoFile) {
    File file;
    Error err;
    if (!OpenReadOnly(path, 1, &file, &err)) Fatal(err);
    if (!State.Interactive) NewLine();
    const LoadFormat as = State.LoadAs;
    const bool readAsHex =
        as == LoadFormat::IntelHex || (as == LoadFormat::Auto && HasIntelHexName(path));
    std::string content = ReadUpTo(file, readAsHex ? kMaxHexText : size_t{kImageSize});
    if (!CloseFile(file, &err)) Fatal(err);
    // Text longer than any Intel HEX of an image is refused as too large, as a raw file is.
    const bool huge = content.size() > kMaxHexText;
    const HexContent kind =
        readAsHex && !huge ? ClassifyHexContent(content) : HexContent{HexContent::kBinary, ""};
    if (!readAsHex || huge || (kind.kind == HexContent::kBinary && as == LoadFormat::Auto)) {
      loaded = LoadRaw(content);
      binaryUnderHexName = loaded && readAsHex;
      hexUnderAnotherName = as == LoadFormat::Auto && !readAsHex && content.size() <= kMaxHexText &&
                            LooksLikeIntelHex(content);
    } else if (kind.kind == HexContent::kIntelHex) {
      loaded = LoadIntelHex(content);
    } else {
      RefuseNotIntelHex(kind.kind == HexContent::kBinary ? "binary bytes, not Intel HEX text"
                                                         : kind.why);
    }
    if (loaded) NoteLoadFigures(content);
  }
  if (State.Interactive) {
    DrawMainHexView(State.ViewOffset);
  } else {
    NewLine();
    if (loaded) {
      SayImageFigures();
      WarnOfLeftovers();
    }
  }
  if (hexUnderAnotherName) WarnOfIntelHexLoadedRaw();
  if (binaryUnderHexName) WarnOfBinaryUnderHexName();
}

}  // namespace

void NameImageFile(const std::string& name) {
  State.ReadFileName = name;
  State.ReadFilePath = name == kNoFile ? "" : AbsolutePath(name);
}

void LoadImage(const std::string& name) {
  // Named before opening: a refused file stays named.
  if (name != kNoFile) NameImageFile(name);
  LoadImageFrom(name);
}

void ReloadImage() {
  LoadImageFrom(State.ReadFilePath.empty() ? State.ReadFileName : State.ReadFilePath);
}

}  // namespace vemko
