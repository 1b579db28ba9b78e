// Walks everything a client of ITypeLib and ITypeInfo can observe and writes it as text,
// one fact per line in a fixed order, so that two readers of the same file can be compared
// byte for byte.
#pragma once

#include "platform/api/oleauto.h"

#include <cstdio>
#include <string>

namespace tarvik::tlbdump {

// Collects the dump text and hands it on in large pieces: to a stream, to memory, or
// nowhere (when only the walk itself matters).
class DumpOutput {
public:
    enum class Mode { Stream, Memory, Discard };

    explicit DumpOutput(std::FILE* stream) : m_mode(Mode::Stream), m_stream(stream) {}
    explicit DumpOutput(Mode mode) : m_mode(mode) {}
    DumpOutput(const DumpOutput&) = delete;
    DumpOutput& operator=(const DumpOutput&) = delete;
    ~DumpOutput() { Flush(); }

    // The text not yet handed on; the current line is appended to it.
    std::string& Text() { return m_text; }
    void EndLine();
    // Writes the pending text to the stream; false once any write has failed.
    bool Flush();
    std::size_t LinesWritten() const { return m_lines; }

private:
    Mode m_mode;
    std::FILE* m_stream = nullptr;
    std::string m_text;
    std::size_t m_lines = 0;
    bool m_failed = false;
};

// Exit statuses of the dumper.
constexpr int kExitLoaded = 0;
constexpr int kExitUsage = 1;
constexpr int kExitLoadFailed = 2;

// Writes the lines of a loaded library, from "lib attr" to "end".
void DumpLibrary(ITypeLib& lib, DumpOutput& out);

// Writes the whole dump of one load: the header line, then either the library or the
// failed load. Returns kExitLoaded or kExitLoadFailed.
int DumpLoadResult(HRESULT loadResult, ITypeLib* lib, DumpOutput& out);

// The same for another body: the header line, then the body or the failed load.
using DumpBody = void (*)(ITypeLib& lib, DumpOutput& out);
int DumpLoadResultWith(const char* header, DumpBody body, HRESULT loadResult, ITypeLib* lib,
                       DumpOutput& out);

} // namespace tarvik::tlbdump
