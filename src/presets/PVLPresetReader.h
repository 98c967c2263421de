#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <functional>
#include <optional>

// Reads the JSON of an import (a preset file, plain or compressed, or JSON data of any
// accepted shape) within limits a user can be told about, before any of it is parsed:
//
// - a file is read in pieces and a compressed one inflated as it is read, never whole,
//   so memory stays within the text that is kept (a gzip bomb of blanks keeps none, and
//   one of anything else stops at the first byte that is no JSON or at a limit);
// - the trigger records (the elements of "PVLTriggers" and "PVLAdditionalActions" and
//   of a top-level array) are counted: more than kMaxTriggerRecords refuses the import,
//   and the message tells how many there are;
// - more than kMaxValues JSON values, or nesting deeper than kMaxDepth, refuses it too.
//
// Only then is the text parsed. A file's reading reports its progress and stops when the
// report answers false (the user cancelled).
namespace PVLPresetReader {

inline constexpr qint64 kMaxTriggerRecords = 100000;
inline constexpr qint64 kMaxValues = 8000000;
inline constexpr int kMaxDepth = 512;

struct Result
{
    // The parsed JSON; none when it was refused, cancelled or no JSON.
    std::optional<QJsonDocument> document;
    // Why not, as the user reads it.
    QString error;
    // Refused for a limit (size, trigger records, values, nesting), not for its form.
    bool overLimit = false;
    bool cancelled = false;
    // The trigger records counted (all of them, also beyond the limit).
    qint64 triggerRecords = 0;
};

// Told how many bytes of how many have been read; false stops the reading.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// By its name, "gz" and "pvlpresetcompressed" in any letter case are inflated.
enum class Inflate
{
    ByName,
    Never
};
Result readFile(const QString& path, const Progress& progress = {}, Inflate inflate = Inflate::ByName);
Result readData(const QByteArray& data);

} // namespace PVLPresetReader
