// imgpack --describe: what a source holds, as plain text with one item a line.
#pragma once

#include <string>
#include <variant>

#include "conversion.h"
#include "failure.h"
#include "memory_image.h"
#include "options.h"

// The description of a loaded source. Lines, each "name: value":
//   form: HEX | BIX | IIC
//   HEX: "record types:" the types read, two digits each, or "none"; "end record: yes|no";
//        "start address:" as CS:IP (type 03) and as EIP (type 05), or "none"
//   IIC: "PROM type:", "vendor ID:", "product ID:", "device ID:" in hex; "Config0:" in hex or
//        "none" (7-byte headers); "records:" their number; "record lengths:" in order, in decimal,
//        a run of equal ones as "1023 x3", or "none"; "bootload block: yes|no"; with the block,
//        "bootload write: 0x00 at" its address; "0xFF padding: N bytes"; "file length: N bytes"
//   then "run: 0xFIRST-0xLAST N bytes" for each run of present bytes, in ascending order, and
//   "total: N bytes in M runs" ("byte" and "run" when N or M is 1).
std::string describe_image(InputKind kind, const SourceFacts& facts, const MemoryImage& image);

// The whole --describe run: opens the source, takes its form from request.input_kind or else from
// its content (load_by_content), loads it into an image of request.memsize bytes and describes
// it. The failures are those of opening and loading.
std::variant<std::string, Failure> describe_source(const DescribeRequested& request);
