// The kit's check of one document text: the shared builder's findings and figures, and the
// lines pagekit prints for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_builder.h"

namespace kit {

// Pure: the document builder over code page 437, findings, figures and (when nothing is
// wrong) the image.
document::BuiltDocument check(std::string_view text);

// "FILE:LINE:COLUMN: error: ..." or "... warning: ...", with no line end.
std::string finding_line(std::string_view file, const document::Finding& finding);

// How many findings a file's report shows before it sums up the rest.
inline constexpr std::size_t kShownFindings = 20;

// The finding lines of one file: every one, or the first `shown` and then one line that counts
// the others, "FILE: ... and 6281 more errors (20 warnings); --all shows every one".
std::vector<std::string> report_lines(std::string_view file,
                                      const std::vector<document::Finding>& findings,
                                      std::size_t shown);

// "FILE: 20309 bytes, 409 lines, 37 colour codes, 10 label markers 0-9; 0 errors, 0 warnings".
// Labels are listed once each, in byte order, a run of three or more as its ends.
std::string summary_line(std::string_view file, const document::BuiltDocument& built);

}  // namespace kit
