#pragma once
// Entry points of the fuzz targets. libFuzzer drives them in `make fuzz`; the replay test feeds
// them every committed corpus file in `make test`. Each returns 0 and aborts on a fault.
#include <cstddef>
#include <cstdint>

// One server answer through the JSON decoding and every record reader, then back out the way
// records are stored.
int fuzzRecordReaders(const std::uint8_t* data, std::size_t size);
// One log line through the log's redaction, checking that the secrets in it never get out.
int fuzzLogRedaction(const std::uint8_t* data, std::size_t size);
// Frames from the watch-together relay through the connection's reader and the state holder.
int fuzzRelayFrames(const std::uint8_t* data, std::size_t size);
