#pragma once

#include <QString>

// Patches the diff view tests share.
namespace corvane::test {

// Three removed lines replaced by one; a context line; a second hunk adding two lines.
// Unified rows: 0 hunk, 1-3 removed old 1-3, 4 added new 1, 5 context old 4 / new 2, 6 hunk,
// 7 context old 10 / new 8, 8-9 added new 9-10. Split rows: 0 removed 1 | added 1, 1-2 removed
// 2-3 | empty, 3 context 4 | 2, 4 context 10 | 8, 5-6 empty | added 9-10.
inline const QString kDiffPatch = QStringLiteral("diff --git a/f.c b/f.c\n"
                                                 "--- a/f.c\n"
                                                 "+++ b/f.c\n"
                                                 "@@ -1,4 +1,2 @@\n"
                                                 "-int a;\n"
                                                 "-int b;\n"
                                                 "-int c;\n"
                                                 "+int abc;\n"
                                                 " keep\n"
                                                 "@@ -10,1 +8,3 @@\n"
                                                 " ten\n"
                                                 "+int x;\n"
                                                 "+\ty;\n");

// One hunk of `lines` context lines, "line 1" to "line N".
inline QString numberedPatch(int lines)
{
    QString patch = QStringLiteral("--- a/f\n+++ b/f\n@@ -1,%1 +1,%1 @@\n").arg(lines);
    for (int i = 1; i <= lines; ++i)
        patch += QStringLiteral(" line %1\n").arg(i);
    return patch;
}

} // namespace corvane::test
