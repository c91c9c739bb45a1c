/*
 * Checks a WAV stream's header before JUCE's reader decodes it, so that sizes and formats match
 * the bytes really present. readHeader walks the chunks to the samples, keeping the format chunk,
 * any ds64 sizes and where the data begins. checkWav then rejects formats the reader cannot decode
 * and counts the whole frames present. It wraps the source in a SplicedInputStream that serves a
 * header rebuilt by makeHeader, followed by the original sample bytes. Non-WAVE data and Ogg
 * Vorbis payloads come back as the rewound source itself.
 */
#include "render/WavHeader.h"
#include "render/RenderError.h"

#include <cstring>
#include <optional>

namespace sibrel::render
{
namespace
{

// Tags as read from the format chunk; with the extensible tag, the real tag sits at the start of
// the sub-format.
constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;
// Placeholder sizes for a length not yet known: all bits set in a 32-bit field or a 64-bit ds64
// field.
constexpr juce::uint32 sizeUnknown32 = 0xffffffffu;
constexpr juce::uint64 sizeUnknown64 = ~juce::uint64 (0);

// Compares four raw bytes, so `id` needs no terminating null.
bool isChunk (const char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

bool isOggVorbis (int tag) { return (tag >= 0x674f && tag <= 0x6751) || (tag >= 0x676f && tag <= 0x6771); }

juce::String quotedPath (const juce::String& path)
{
    // Quotes only when a shell-special character appears, and turns each embedded quote into '\''
    // (close, escaped quote, reopen): it's.wav becomes 'it'\''s.wav'.
    return path.containsAnyOf (" \t\"'$`\\()&;|<>*?") ? "'" + path.replace ("'", "'\\''") + "'" : path;
}

/** The sample format, checked against what JUCE's WAV reader decodes: integer of 8, 16,
    24 or 32 bits, float of 32. */
void checkSampleFormat (int tag, int bits, const juce::String& name)
{
    juce::String format;
    const char* encoding = "signed-integer";
    // Integer sources are suggested as 24-bit signed; a float source switches below to 32-bit
    // floating-point.
    int convertedBits = 24;

    if (tag == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return;
    if (tag == formatFloat && bits == 32)
        return;

    if (tag == formatPcm)
        format = juce::String (bits) + "-bit integer";
    else if (tag == formatFloat)
    {
        format = juce::String (bits) + "-bit float";
        encoding = "floating-point";
        convertedBits = 32;
    }
    else if (tag == 6)
        format = "A-law";
    else if (tag == 7)
        format = "mu-law";
    else if (tag == 2 || tag == 0x11)
        format = "ADPCM";
    else if (tag == 0x50 || tag == 0x55)
        format = "MPEG";
    else
        format = "sample format 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4);

    // The command names the file itself when there is one (not for standard input).
    juce::String from = "IN.wav", to = "OUT.wav";
    // Only an absolute name is a real path. For /x/a b.wav the command reads '/x/a b.wav' and
    // writes '/x/a b-24.wav'.
    if (juce::File::isAbsolutePath (name))
    {
        const juce::File file (name);
        from = quotedPath (name);
        to = quotedPath (
            file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + juce::String (convertedBits) + ".wav")
                .getFullPathName());
    }
    // Reached for every tag and width the two early returns did not accept.
    throw RenderError (ExitCode::input, "cannot read " + name + ": " + format
                                            + " WAV is not supported; convert it with: sox " + from + " -e " + encoding
                                            + " -b " + juce::String (convertedBits) + " " + to);
}

// Never returns, so callers can use it like a throw.
[[noreturn]] void damaged (const juce::String& name, const juce::String& what)
{
    throw RenderError (ExitCode::input, name + " is damaged: " + what);
}

/** What the header says: the format chunk verbatim, and where the samples start. */
struct Header
{
    // Set when the file starts with RF64, whose 32-bit sizes defer to the ds64 chunk.
    bool rf64 = false;
    // Kept so checkWav can spot a streamed file whose data size is also 0.
    juce::uint32 riffSize = 0;
    juce::uint64 ds64DataSize = 0;
    juce::MemoryBlock format;
    // Stays -1 when the walk ends before a data chunk.
    juce::int64 dataStart = -1;
    juce::uint64 dataSize = 0;
};

/** Walks the chunks up to the samples, trusting each chunk's size only as far as the bytes
    go; returns nothing when the stream is not a WAVE file. */
std::optional<Header> readHeader (juce::InputStream& in, const juce::String& name)
{
    char id[4] = {};
    Header header;
    // Wrong magic means not a WAVE file; the caller then passes the stream through.
    if (in.read (id, 4) != 4 || ! (isChunk (id, "RIFF") || isChunk (id, "RF64")))
        return std::nullopt;
    header.rf64 = isChunk (id, "RF64");
    header.riffSize = (juce::uint32) in.readInt();
    if (in.read (id, 4) != 4 || ! isChunk (id, "WAVE"))
        return std::nullopt;

    const auto total = in.getTotalLength();
    // A chunk header needs 8 bytes; a shorter tail ends the walk.
    while (in.getPosition() + 8 <= total)
    {
        in.read (id, 4);
        const auto size = (juce::uint32) in.readInt();
        const auto body = in.getPosition();

        if (isChunk (id, "data"))
        {
            header.dataStart = body;
            // If no ds64 chunk came first, this is 0, which checkWav treats as an unknown length.
            header.dataSize = header.rf64 && size == sizeUnknown32 ? header.ds64DataSize : size;
            // Chunks after the samples are never read.
            break;
        }
        if (isChunk (id, "fmt "))
        {
            // A size outside 16 to 1024, or more bytes claimed than the stream holds, is reported
            // as damage.
            if (size < 16 || size > 1024 || in.readIntoMemoryBlock (header.format, (ssize_t) size) != size)
                damaged (name, "its format chunk is cut short or malformed");
        }
        else if (isChunk (id, "ds64") && header.rf64 && size >= 16)
        {
            // Skipped: only the data size is needed.
            in.readInt64(); // the RIFF size
            header.ds64DataSize = (juce::uint64) in.readInt64();
        }

        // Bodies are padded to an even length, so a body of 17 bytes is followed by the next chunk
        // 18 bytes on.
        const auto next = body + (juce::int64) size + (size & 1);
        // A chunk running past the end stops the walk instead of seeking beyond the stream.
        if (next > total)
            break;
        in.setPosition (next);
    }
    return header;
}

/** Reads `header` and then the sample bytes of the source, so the reader sees a header
    that matches the samples, whatever the original one said. */
class SplicedInputStream : public juce::InputStream
{
public:
    SplicedInputStream (juce::MemoryBlock headerToUse, std::unique_ptr<juce::InputStream> sourceToUse,
                        juce::int64 start, juce::int64 length)
        : header (std::move (headerToUse)), source (std::move (sourceToUse)), sourceStart (start), sourceLength (length)
    {
    }

    // Ends after sourceLength bytes of samples, so anything after them in the source stays hidden.
    juce::int64 getTotalLength() override { return (juce::int64) header.getSize() + sourceLength; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Clamps into range and still reports a position that was outside it as a failure.
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return position == newPosition;
    }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;
        const auto headerSize = (juce::int64) header.getSize();

        while (done < bytes && position < getTotalLength())
        {
            const int wanted = (int) std::min<juce::int64> (bytes - done, getTotalLength() - position);
            int got = 0;
            if (position < headerSize)
            {
                // A read that straddles the boundary copies the header's remaining bytes first,
                // then loops on into the source.
                got = (int) std::min<juce::int64> (wanted, headerSize - position);
                std::memcpy (out + done, static_cast<const char*> (header.getData()) + position, (size_t) got);
            }
            else
            {
                // Spliced position headerSize corresponds to sourceStart in the source.
                const auto from = sourceStart + position - headerSize;
                // Seeks only when the source is elsewhere, so sequential reads do not seek.
                if (source->getPosition() != from && ! source->setPosition (from))
                    break;
                got = source->read (out + done, wanted);
                // A short or failed source read ends the call with what was copied so far.
                if (got <= 0)
                    break;
            }
            done += got;
            position += got;
        }
        return done;
    }

private:
    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 sourceStart, sourceLength, position = 0;
};

/** A minimal header for `dataBytes` of samples in the given format: RIFF when the sizes
    fit in 32 bits, RF64 with its ds64 chunk when they do not. */
juce::MemoryBlock makeHeader (const juce::MemoryBlock& format, juce::uint64 dataBytes, juce::uint64 frames)
{
    // Chunk id and size (8 bytes), the body, and a pad byte when the body is odd.
    const auto formatChunk = 8 + (juce::uint64) format.getSize() + (format.getSize() & 1);
    // "WAVE", the format chunk, the data chunk's 8-byte header, the samples, and their pad byte.
    const auto riffSize = 4 + formatChunk + 8 + dataBytes + (dataBytes & 1);
    // The 36 bytes are the ds64 chunk (8 of header, 28 of body). RF64 is chosen once the total
    // would reach the 32-bit placeholder.
    const bool rf64 = riffSize + 36 > sizeUnknown32 - 1;

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt ((int) (rf64 ? sizeUnknown32 : (juce::uint32) riffSize));
    out.write ("WAVE", 4);
    if (rf64)
    {
        out.write ("ds64", 4);
        // Three 64-bit sizes plus a 32-bit table count.
        out.writeInt (28);
        out.writeInt64 ((juce::int64) (riffSize + 36));
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeInt64 ((juce::int64) frames);
        out.writeInt (0); // no table
    }
    out.write ("fmt ", 4);
    out.writeInt ((int) format.getSize());
    out << format;
    if ((format.getSize() & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt ((int) (rf64 ? sizeUnknown32 : (juce::uint32) dataBytes));
    return out.getMemoryBlock();
}

} // namespace

CheckedWav checkWav (std::unique_ptr<juce::InputStream> source, const juce::String& name)
{
    CheckedWav result;
    const auto header = readHeader (*source, name);
    // Rewound so a pass-through stream reads from its first byte.
    source->setPosition (0);
    if (! header)
    {
        result.stream = std::move (source);
        return result;
    }

    if (header->format.getSize() == 0)
        damaged (name, "no format chunk in its header");

    juce::MemoryInputStream format (header->format, false);
    // Tag, channels and rate sit at offsets 0, 2 and 4; bits per sample at 14.
    int tag = (juce::uint16) format.readShort();
    const int channels = (juce::uint16) format.readShort();
    const auto rate = (juce::uint32) format.readInt();
    format.setPosition (14);
    const int bits = (juce::uint16) format.readShort();

    if (tag == formatExtensible)
    {
        // The sub-format at offset 24 needs the full 40-byte extensible chunk.
        if (header->format.getSize() < 40)
            damaged (name, "its extensible format chunk is cut short");
        format.setPosition (24); // the sub-format GUID starts with the plain format tag
        tag = (juce::uint16) format.readShort();
    }
    if (isOggVorbis (tag))
    {
        result.stream = std::move (source);
        return result;
    }

    checkSampleFormat (tag, bits, name);
    if (channels == 0)
        damaged (name, "its header gives no channels");
    if (rate == 0)
        damaged (name, "its header gives no sample rate");
    if (header->dataStart < 0)
        damaged (name, "no sample data after its header");

    // Frames as JUCE's reader counts them.
    const auto frameBytes = (juce::uint64) (channels * bits / 8);
    // Everything from the data start to the end of the stream counts as present.
    const auto present = (juce::uint64) (source->getTotalLength() - header->dataStart);
    const auto claimed = header->dataSize;
    result.isWav = true;
    // RF64 is streamed when ds64 gave 0 or the placeholder. RIFF is streamed on the placeholder,
    // or on 0 when the RIFF size is also 0 or the placeholder.
    result.lengthUnknown = header->rf64
                               ? (claimed == 0 || claimed == sizeUnknown64)
                               : (claimed == sizeUnknown32
                                  || (claimed == 0 && (header->riffSize == 0 || header->riffSize == sizeUnknown32)));
    // Whole frames only. With 6000 bytes claimed, 3003 present and 6-byte frames (stereo 24-bit),
    // this gives 500.
    const auto frames = (result.lengthUnknown ? present : std::min (claimed, present)) / frameBytes;
    result.presentFrames = (juce::int64) frames;
    // The header's own count, when it has one, so the caller can compare it with what is present.
    result.claimedFrames = result.lengthUnknown ? result.presentFrames : (juce::int64) (claimed / frameBytes);

    // A trailing partial frame is dropped from the spliced stream.
    const auto dataBytes = frames * frameBytes;
    result.stream = std::make_unique<SplicedInputStream> (
        makeHeader (header->format, dataBytes, frames), std::move (source), header->dataStart, (juce::int64) dataBytes);
    return result;
}

} // namespace sibrel::render
