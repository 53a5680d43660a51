// The File Information Block at the head of the WordDocument stream: version and encryption checks, the
// story lengths and the locations of the tables the reader uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "doc/bytes.h"
#include "error/error.h"

namespace quarn::doc::fib {

// A byte range of the table stream.
struct FcLcb {
  std::uint32_t fc = 0;
  std::uint32_t lcb = 0;
};

struct Fib {
  std::string table_stream;  // "0Table" or "1Table"
  std::uint32_t ccp_text = 0;
  std::uint32_t ccp_ftn = 0;
  std::uint32_t ccp_hdd = 0;
  std::uint32_t ccp_atn = 0;
  std::optional<std::uint32_t> ccp_edn;  // absent when FibRgLw is too short to hold it
  std::uint32_t ccp_txbx = 0;             // the text-box story; 0 when FibRgLw is too short
  std::uint32_t ccp_hdr_txbx = 0;         // the header text-box story, after it
  FcLcb clx;
  FcLcb plcf_bte_papx;
  FcLcb plcf_bte_chpx;
  FcLcb plcffnd_ref;
  FcLcb plcffnd_txt;
  FcLcb plcfend_ref;
  FcLcb plcfend_txt;
  FcLcb stshf;
  FcLcb sttbf_ffn;
  FcLcb plcf_hdd;
  FcLcb plf_lst;
  FcLcb plf_lfo;
  // The main text's shape anchors, the text-box story's boxes and the drawings.
  FcLcb plc_spa_mom;
  FcLcb plcf_txbx_txt;
  FcLcb dgg_info;
};

// "Word document: the File Information Block is truncated".
Error truncated();

// Checks the FIB at the start of the WordDocument stream and reads what the reader needs. Word 6.0/95
// files are `UnsupportedFormat`, an encrypted file is `Encrypted`, anything cut short is truncated().
Result<Fib> parse(Bytes word_document);

}  // namespace quarn::doc::fib
