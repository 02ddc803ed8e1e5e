#pragma once
// A PSD or PSB file as a layered document: the folder tree rebuilt from the section dividers, every layer
// record mapped to a layer (pixels, folder, adjustment or live text), clipping, masks, visibility,
// opacity, blend modes and effects kept where the document model has them, and everything dropped or
// simplified counted as a notice. The document is held to the rules of a saved project before it is
// returned.
//
// Folders: a pass-through folder at full opacity stays a folder; any other folder (a blend mode of its
// own, a folder opacity, or pass-through folders nested 63 deep) is rendered into one pixel layer, over
// the box its content can reach on the canvas only. Nesting is bounded: a file whose folders nest deeper
// than MaxFolderNesting is refused as invalid, so no file can drive the import (or the tree it builds)
// into a deep recursion.
//
// Ownership: every buffer of the returned document belongs to it (one reference each). Buffers made for
// merged folders are released before Read returns; when anything fails, everything made so far is
// released before the error passes on.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/model/TextKey.h"
#include "core/psd/PsdNote.h"

namespace ormolite {

struct PsdImportResult {
    CanvasDocumentPtr Document;
    PsdNotes Notes;
    // PostScript names of fonts no installed family matched, sorted and unique without regard to case.
    std::vector<std::string> MissingFonts;
};

namespace PsdImport {

inline constexpr int MaxFolderNesting = 128;

// The whole file's bytes; `fonts` are the installed family names (none: nothing counts as installed, so
// every font of a type layer is reported missing). Format faults and documents that break a project rule raise
// ProjectException; running out of memory passes through.
PsdImportResult Read(std::vector<uint8_t> file, std::optional<std::span<const std::string>> fonts);

// The notice shown after a PSD was opened or saved: `heading` with the file name, a blank line, one
// "• " line per notice kind in ascending kind order, then the missing fonts indented on one line. None
// when there are no notices (missing fonts alone show nothing).
std::optional<std::string> NoticeText(const PsdNotes& notes, TextKey heading, std::string_view fileName,
                                      std::span<const std::string> missingFonts, Language language);

}  // namespace PsdImport

}  // namespace ormolite
