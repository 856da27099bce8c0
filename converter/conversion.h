// One run of imgpack on files: the source read through the converter library, the output form
// written to the output file, or the source described.
#pragma once

#include <string>
#include <variant>

#include "imgpack.h"
#include "options.h"

// The header fields of options that the command line left unset (options.given), taken from an
// IIC source's header: so an IIC image converts to IIC with its own PROM type and IDs unless
// the command line names others. The device ID and the reserved byte, which no switch sets,
// always; Config0 and the reserved byte only where the source's header holds them.
ConversionOptions with_source_header(ConversionOptions options, const imgpack::IicHeader& header);

// The output form chosen by options.output_kind; `when` is used by the A51 form only.
std::variant<imgpack::Output, imgpack::Failure> write_output(const ConversionOptions& options,
                                                             const imgpack::Image& image,
                                                             const imgpack::DateTimeText& when);

// The whole run on files: reads the source (when named), creates the output, writes it, and
// commits it only on success. options must come from parse_options. warnings receives the
// warning_text of the source, also when a later step fails.
std::variant<imgpack::Output, imgpack::Failure> convert(const ConversionOptions& options,
                                                        std::string& warnings);

// The whole --describe run: reads the source in the form request.input_kind names, or else the
// one its content tells, into an image of request.memsize bytes, and describes it. The failures
// are those of opening and reading.
std::variant<std::string, imgpack::Failure> describe_source(const DescribeRequested& request);
