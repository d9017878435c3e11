// The kit's check of one document text: the shared builder's findings and figures, and the
// lines pagekit prints for them.
#pragma once

#include <string>
#include <string_view>

#include "document/document_builder.h"

namespace kit {

// Pure: the document builder over code page 437, findings, figures and (when nothing is
// wrong) the image.
document::BuiltDocument check(std::string_view text);

// "FILE:LINE:COLUMN: error: ..." or "... warning: ...", with no line end.
std::string finding_line(std::string_view file, const document::Finding& finding);

// "FILE: 20309 bytes, 409 lines, 37 colour codes, label markers 4 1 6 2 3 8 9 7 0 5".
std::string summary_line(std::string_view file, const document::DocumentFigures& figures);

}  // namespace kit
