// The three image container layouts and the choice among them by file name:
// NeritISOFile (2048-byte sectors, possibly behind a header), NeritBINFile (raw 2352-byte
// sectors) and NeritCIFFile (a sector stride measured when the file is opened).
#pragma once

#include <memory>
#include <string_view>

#include "core/sector_mapped_file.h"

namespace nerit {

class NeritISOFile : public SectorMappedFile {
  public:
    NeritISOFile();
};

class NeritBINFile : public SectorMappedFile {
  public:
    NeritBINFile();
};

class NeritCIFFile : public SectorMappedFile {
  public:
    NeritCIFFile();
};

// By the text after the last '.' of the whole name, without regard to case: "iso" and
// "bin" get their layouts; anything else, or no '.', gets NeritCIFFile.
std::unique_ptr<SectorMappedFile> NewContainerForName(std::string_view fileName);

}  // namespace nerit
