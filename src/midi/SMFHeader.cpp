#include "midi/SMFHeader.h"

#include "midi/SMFByteCodec.h"

#include <cstring>

namespace parvel {

Expected<SMFHeader, SMFHeaderError> SMFHeader::read(ByteView data) {
    if (data.size() < size) {
        return SMFHeaderError{SMFHeaderError::Kind::tooShort,
                              "The file is too short to contain a Standard MIDI header."};
    }
    if (std::memcmp(data.data(), "MThd", 4) != 0) {
        return SMFHeaderError{SMFHeaderError::Kind::missingHeaderChunk,
                              "The Standard MIDI header chunk is missing."};
    }
    if (SMFByteCodec::readU32(data, 4) != chunkLength) {
        return SMFHeaderError{SMFHeaderError::Kind::badHeaderLength,
                              "The Standard MIDI header length is invalid."};
    }
    return SMFHeader{SMFByteCodec::readU16(data, 8), SMFByteCodec::readU16(data, 10),
                     SMFByteCodec::readU16(data, 12)};
}

void SMFHeader::append(Bytes& out) const {
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    SMFByteCodec::appendU32(chunkLength, out);
    SMFByteCodec::appendU16(format, out);
    SMFByteCodec::appendU16(trackCount, out);
    SMFByteCodec::appendU16(division, out);
}

} // namespace parvel
