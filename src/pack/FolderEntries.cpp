// What a received package folder holds that no package a run makes holds. A run copies a link
// as its content and leaves pipes, devices and sockets out, so any of them came with the
// package from elsewhere: each is said, none is opened, and a link is judged only by where it
// leads within the package.
#include "pack/VerifySteps.h"

#include "pack/FerroloDlg.h"
#include "platform/NativePath.h"
#include "support/ErrorRecord.h"

namespace {

QString ShownPath(const QByteArray& bytes)
{
    return DisplayPath(PathFromNativeBytes(bytes));
}

// Gives a link exactly one finding, and only one that ends inside the package gets off with a
// warning. The verdict rests on where the link's own path resolves to. The link text serves the
// message alone: a link docs/a with the text ../../x climbs above the package root, so it counts
// as Outside and is an error that quotes that text.
void CheckLink(const CReceivedFolder& folder, const QByteArray& path, const ReceivedEntry& link,
               VerifyReport& report)
{
    const QString shown = ShownPath(path);
    const QString target = ShownPath(link.linkText);
    switch (folder.Resolve(path)) {
    case PathEnd::Inside:
        report.AddWarning(shown, QStringLiteral("a link to %1, inside the package (a package "
                                                "that a run makes holds no links)")
                                     .arg(target));
        return;
    case PathEnd::Outside:
        report.AddError(shown, QStringLiteral("a link out of the package, to %1: not followed")
                                   .arg(target));
        return;
    case PathEnd::Nowhere:
        report.AddError(shown, QStringLiteral("a link that leads nowhere, to %1").arg(target));
        return;
    // Leaves the switch for the error below it, so a loop is reported like the other ends and no
    // link passes without a finding.
    case PathEnd::Loop:
        break;
    }
    report.AddError(shown, QStringLiteral("a link that leads round in a loop, to %1").arg(target));
}

} // namespace

// Supplies the reading, while UnfinishedPackageMarkerFile picks the names and judges the bytes. An
// empty answer means no marker was found and adds nothing to the report.
void CheckUnfinishedPackage(const CReceivedFolder& folder, VerifyReport& report)
{
    // 65536 bytes, the size limit handed to ReadFile for each candidate file.
    constexpr quint64 kLargestMarker = 1 << 16;
    const QString marker =
        UnfinishedPackageMarkerFile([&folder](const QString& name, QByteArray& bytes) {
            // Names arrive as QString but the folder is read by native bytes, hence the
            // conversion. No ErrorRecord is passed, so a failed read reaches the caller as false,
            // without a reason.
            return folder.ReadFile(NativePathBytes(name), kLargestMarker, bytes);
        });
    if (!marker.isEmpty())
        report.AddError(marker, QStringLiteral("unfinished package: the run that made it never "
                                               "ended (this file still holds the marker that "
                                               "a run removes when it ends)"));
}

// Judges entries by their recorded kind and opens none. A finding does not end the loop, so one
// pass reports all of them.
void CheckFolderEntries(const CReceivedFolder& folder, VerifyReport& report)
{
    for (const auto& [path, entry] : folder.Entries()) {
        switch (entry.kind) {
        // Plain files and folders pass silently here; comparing file contents is left to
        // CheckFolderChecksums.
        case ReceivedEntry::Kind::File:
        case ReceivedEntry::Kind::Folder:
            break;
        case ReceivedEntry::Kind::Link:
            CheckLink(folder, path, entry, report);
            break;
        case ReceivedEntry::Kind::Pipe:
            report.AddError(ShownPath(path),
                            QStringLiteral("a pipe, which no package holds: not opened"));
            break;
        case ReceivedEntry::Kind::Device:
            report.AddError(ShownPath(path),
                            QStringLiteral("a device, which no package holds: not opened"));
            break;
        case ReceivedEntry::Kind::Socket:
            report.AddError(ShownPath(path),
                            QStringLiteral("a socket, which no package holds: not opened"));
            break;
        // The entry carries its own error number, which becomes the reason in the message.
        case ReceivedEntry::Kind::Unreadable:
            report.AddError(ShownPath(path),
                            QStringLiteral("cannot be read: ") + ErrnoText(entry.error));
            break;
        }
    }
}
