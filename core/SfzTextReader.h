#pragma once
#include <juce_core/juce_core.h>

namespace juce
{
class ValueTree;
}

//==============================================================================
// Reading SFZ instrument text (headers in angle brackets followed by opcode=value pairs) into a
// tree of two levels, for the sampler instrument and for the song-zip writer and content import
// that look for the sample files an instrument references.
//
// The root's type is "SFZTree". Each header ("<region>", "<group>", "<control>", "<global>" ...)
// becomes a child of the root, in file order, whose type is the header's name as written; headers
// do not nest. Each opcode becomes a text property of the node of the header before it (of the
// root before the first header); a repeated opcode replaces the earlier value. Nothing more: the
// meaning of opcodes, inheritance between headers and sample paths are left to the callers.
//
// Lines break at "\n" or "\r\n"; leading white space is ignored; "//" starts a comment that runs
// to the line's end. A header line may carry opcodes after its ">". A value runs to the last
// blank before the next "=" (so it may contain blanks, as sample file names do) or to the line's
// end. Text that does not fit is skipped and reading goes on:
//  - an opcode with an empty name or value ("=5", "a= b=2") is skipped, the opcodes after it kept;
//  - when the next opcode follows a value without a blank ("a=1b=2") the rest of the line is
//    skipped;
//  - a header without a name ("<>", or "<region" without ">") starts a section that is not kept:
//    its opcodes, up to the next header, are dropped rather than given to the header before it.
//
// Caller's thread. Touches nothing but the tree it returns.

// A file that cannot be read gives a root without children or properties.
juce::ValueTree ParseSfzToTree(const juce::File& file);

// The same for text in memory.
juce::ValueTree ParseSfzTextToTree(const juce::String& text);
