#pragma once
// TMoFile: one GNU gettext ".mo" catalogue, memory-mapped read-only. Either byte order is
// read. Only the sorted message-id and translation tables are used (no hash table, plural
// forms or contexts).
//
// Every table entry is checked against the file's size when the file is opened, so a lookup
// never reads outside the mapped bytes. Lookups only read and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brivell {

class TMoFile {
 public:
  // Opens FileName and maps Size bytes from Offset (Size 0: to the end). With
  // UseMemoryMappedFiles false the bytes are read into a buffer instead. Raises
  // EBrivellError: "Cannot open file <name>", "Cannot create memory map on file <name>",
  // "Cannot map file <name> into memory. Reason: <reason>", or "This file is not a valid GNU
  // gettext mo file: <name>" (wrong magic, or a header or table that does not fit the file).
  TMoFile(const std::string& FileName, size_t Offset = 0, size_t Size = 0,
          bool UseMemoryMappedFiles = true);
  ~TMoFile();
  TMoFile(const TMoFile&) = delete;
  TMoFile& operator=(const TMoFile&) = delete;

  // The translation of MsgId (UTF-8), or MsgId itself when the catalogue has none.
  std::string GetText(std::string_view MsgId) const;
  bool GetText(std::string_view MsgId, std::string& Translation) const;

  uint32_t Count() const { return FN; }
  bool Swapped() const { return FDoswap; }

 private:
  uint32_t Word(size_t Offset) const;
  [[noreturn]] void Invalid() const;
  void Close();

  std::string FFileName;
  bool FDoswap = false;
  uint32_t FN = 0;
  uint32_t FO = 0;
  uint32_t FT = 0;
  int32_t FStartIndex = 0;
  int32_t FStartStep = 0;
  bool FUseMemoryMappedFiles = true;
  int FMo = -1;
  void* FMoMemoryHandle = nullptr;  // start of the mapping or of the read buffer
  size_t FMappedSize = 0;
  const uint8_t* FMoMemory = nullptr;  // start of the catalogue data
  size_t FSize = 0;                    // bytes of catalogue data
};

}  // namespace brivell
