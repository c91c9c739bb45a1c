#pragma once

#include "render/CommandLine.h"

namespace sibrel::render
{

/** Refuses, before any work is done, a command that would destroy a file: an output (the
    WAV or --save-state) that is one of the inputs (the audio or --state) by the file's
    identity, so links and other spellings of its name count; both outputs naming one
    file; an existing file without --force; a file whose permissions do not let the user
    write it. Throws RenderError: usage for the first two, output for the others. The
    writers check the last two again when they commit. */
void checkOutputTargets (const Options& options);

} // namespace sibrel::render
