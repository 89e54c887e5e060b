// Record transfers and allocation shared by the data-file routines, the
// page stack and the index routines. None of these registers a routine
// name; the callers do.
#pragma once

#include <cstdint>
#include <string>

#include "keyfiles/data_file.h"

namespace keyfiles::detail {

// One positioned read / write of RecSize bytes; a failure is fatal at a
// check point naming `ref`.
void ReadRecord(DataFile& file, DataRef ref, std::uint8_t* buffer);
void WriteRecord(DataFile& file, DataRef ref, const std::uint8_t* buffer);

// A record number for a new record: the head of the free chain, else the
// next one past the end. A free chain that points outside the file or
// outlasts FreeCount is fatal (code 1007).
DataRef AllocateRecord(DataFile& file);
// The record after the last one, counted in; past the largest record number
// the file is reported damaged (kDataDamaged) instead.
DataRef RecordAtEnd(DataFile& file);

// Opens (or creates) the file into a cleared handle; returns the platform
// result. The handle keeps the name for reports (`shownName` when given,
// else `name`), cut to 66 characters; the file is opened by the whole
// `name`.
// `readOnly` opens an existing file for reading only (see DataFile::ReadOnly).
platform::DosCode OpenHandle(platform::FileSystem& fs, DataFile& file, const std::string& name, bool create, bool readOnly = false,
                             const std::string& shownName = {});
// Reads record 0 with record length `recLen` into the handle's header
// fields and derives RecCount from the file size.
void ReadHeader(DataFile& file, std::uint16_t recLen);
// Writes the handle's header as record 0 (through WorkRec, zero-filled).
void WriteHeader(DataFile& file);

}  // namespace keyfiles::detail
