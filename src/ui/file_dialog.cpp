/*
 * Runs a modal file chooser over the current directory. A scan fills the global FileList, the
 * drawing code shows ten entries of it at a time, and the shared key loop calls back to move the
 * highlight, enter a directory or finish. Entering a directory scans again and returns to the top.
 * The screen beneath is saved before the first scan and put back at the end, both with the
 * dialog's window selected.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dirs.h"
#include "state/state.h"
#include "ui/attributes.h"
#include "ui/glyph_text.h"
#include "ui/list_dialog.h"
#include "ui/message_box.h"
#include "ui/regions.h"
#include "ui/text.h"

namespace vemko {

std::array<FileEntry, kFileListSize> FileList;
int FileCount = 0;

namespace {

constexpr int kListRows = 10;
// The longest row text that still leaves the cursor inside the 20-column window.
constexpr size_t kMaxPadded = 18;

struct Dialog {
  int left, top;
  int first = 0;  // entries above the first shown one
  int sel = 1;    // highlighted list row, 1 to 10

  // Twelve rows: the title, ten list rows and a spare one.
  void SetDialogWindow() const { SetWindow(left, top, left + 19, top + 11); }
  // With first 3 and sel 2 this is FileList[4], the fifth entry.
  const FileEntry& Selected() const { return FileList[first + sel - 1]; }
};

// Has no bounds check: callers make sure FileCount is below kFileListSize.
void Add(const std::string& name, const std::string& fullName, uint8_t attr) {
  FileList[FileCount++] = FileEntry{name, fullName, attr};
}

void Scan(const std::string& mask) {
  TextAttribute = ByDisplay(kFileWindow);
  ClearWindow();
  FileCount = 0;
  SearchRec rec;
  for (int st = FindFirst("*.*", kAttrDirectory, rec); st == 0 && FileCount < kFileListSize;
       st = FindNext(rec))
    if (rec.Attr == kAttrDirectory && rec.FullName != ".") Add(rec.Name, rec.FullName, rec.Attr);
  // A directory that cannot be read lists nothing, not even "..": the way out is offered anyway.
  bool hasParent = false;
  for (int i = 0; i < FileCount; ++i) hasParent = hasParent || FileList[i].FullName == "..";
  if (!hasParent && CurrentDir() != "/") {
    // A full list gives up its last entry to make room for the parent.
    if (FileCount == kFileListSize) --FileCount;
    for (int i = FileCount; i > 0; --i) FileList[i] = FileList[i - 1];
    FileList[0] = FileEntry{"..", "..", kAttrDirectory};
    ++FileCount;
  }
  // Images are only read, so a file the user may not write is listed too. The masks, split at
  // ';', are listed as one, in name order.
  std::vector<std::pair<std::string, std::string>> files;  // full name, shown name
  // For "*.bin;*.hex" the passes take 0 to 5 and 6 to 11; start is then 12, past the size, and the
  // loop ends.
  for (size_t start = 0; start <= mask.size();) {
    size_t end = std::min(mask.find(';', start), mask.size());
    for (int st = FindFirst(mask.substr(start, end - start), kAttrArchive, rec); st == 0;
         st = FindNext(rec))
      if ((rec.Attr & ~kAttrReadOnly) == kAttrArchive) files.emplace_back(rec.FullName, rec.Name);
    start = end + 1;
  }
  std::sort(files.begin(), files.end());
  // A file matched by two masks appears twice; unique drops only neighbours, so the sort must come
  // first.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (size_t i = 0; i < files.size() && FileCount < kFileListSize; ++i)
    Add(PadBeforeDot(files[i].second), files[i].first, kAttrArchive);
}

std::string RowText(const FileEntry& e) {
  std::string text = " " + e.Name;
  if (e.Attr == kAttrDirectory) text += Spaces(12 - static_cast<int>(e.Name.size())) + "<D>";
  return text;
}

void DrawList(const Dialog& d) {
  ClearWindow();
  TextAttribute = ByDisplay(kPageText);
  MoveCursor(1, 1);
  WriteText("Load file...");
  ClearToLineEnd();
  TextAttribute = ByDisplay(kFileRow);
  for (int i = 0; i < kListRows && d.first + i < FileCount; ++i) {
    MoveCursor(1, i + 2);
    WriteGlyphs(RowText(FileList[d.first + i]));
  }
}

void DrawSelected(const Dialog& d, uint8_t attribute) {
  if (FileCount == 0) return;
  TextAttribute = attribute;
  MoveCursor(1, d.sel + 1);
  WriteGlyphs(RowText(d.Selected()), true);
}

void Down(Dialog& d) {
  ++d.sel;
  if (FileCount >= kListRows) {
    if (d.sel == kListRows + 1) {
      // Scrolls only while an entry lies below the window: with 12 entries first stops at 2, since
      // 2 + 11 exceeds 12.
      if (d.first + kListRows + 1 <= FileCount) {
        ++d.first;
        DrawList(d);
      }
      d.sel = kListRows;
    }
  } else if (d.sel > FileCount) {
    // An empty list keeps sel at 1, so the row stays valid.
    d.sel = FileCount > 0 ? FileCount : 1;
  }
}

void Up(Dialog& d) {
  --d.sel;
  if (d.sel == 0) {
    if (d.first > 0) {
      --d.first;
      DrawList(d);
    }
    d.sel = 1;
  }
}

}  // namespace

std::string PadBeforeDot(const std::string& name) {
  std::string padded = name;
  size_t dot = padded.find('.');
  if (dot == std::string::npos) return padded;
  // "ab.bin" gets six blanks, moving its dot from index 2 to 8; a long extension stops the padding
  // at 18 characters.
  while (dot < 8 && padded.size() < kMaxPadded) {
    padded.insert(dot, 1, ' ');
    ++dot;
  }
  return padded;
}

std::string SelectFile(const std::string& mask, uint8_t column, uint8_t row) {
  State.HelpTopic = topic::FileDialog;
  Dialog d{column, row};
  d.SetDialogWindow();
  // The buffer is sized for the current window, so the dialog's window is selected first.
  std::vector<uint8_t> saved(WindowBufferSize());
  SaveWindow(saved.data());

  auto rescan = [&] {
    Scan(mask);
    d.first = 0;
    d.sel = 1;
    DrawList(d);
  };
  rescan();
  std::string result;
  ListDialog list;
  list.drawCurrent = [&](bool highlighted) {
    DrawSelected(d, ByDisplay(highlighted ? kFileCursor : kFileRow));
  };
  list.setWindow = [&] { d.SetDialogWindow(); };
  list.up = [&] { Up(d); };
  list.down = [&] { Down(d); };
  list.enter = [&] {
    if (FileCount == 0) return false;
    // A reference into FileList, which rescan overwrites: e must not be used after it.
    const FileEntry& e = d.Selected();
    if (e.Attr != kAttrDirectory) {
      result = e.FullName;
      return true;
    }
    if (Error err; !ChangeDir(e.FullName, &err)) {
      MessageBox("Cannot enter " + e.Name + " (" + std::strerror(err.cause) + ")");
      // An interactive message box leaves the whole screen as the window.
      d.SetDialogWindow();
      return false;
    }
    rescan();
    return false;
  };
  list.escape = [&] {
    result = kNoFile;
    MessageBox("Operation interrupted");
    return true;
  };
  RunListDialog(list);

  // Esc's message box may have changed the window, so it is selected again before restoring.
  d.SetDialogWindow();
  RestoreWindow(saved.data());
  SetWholeScreenWindow();
  return result;
}

}  // namespace vemko
