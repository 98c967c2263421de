#pragma once

#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

// The usage report that the usage views show: per-day series of the recorded uses by
// kind of input, the most used triggers and the total, computed from the stored usage
// data ("PVLUsageData": day key -> usage key -> count). Pure functions: the stored data
// and the logging switch come in as arguments, nothing is read or written.
//
// The data is read from a file the user can edit, so every value is checked: day
// tables that are no dictionaries, counts that are no numbers and usage keys whose
// trigger class or type is no integer are skipped.

// The day keys of the usage data, oldest first. Keys are "year-month-day" with or
// without leading zeros ("2019-3-7", "2019-03-07"); keys that name no date are left out.
// Keys of the same day keep their relative order.
QStringList sortedUsageDays(const QVariantMap& usageData);

// The report for the days in `sortedDates` (oldest first): "loggingEnabled" (the value
// given), "dates", "chartData" (at most ten series {"name", "y", "dashType"}),
// "mostUsed" (at most 51 entries {"device", "gestureName", "actionName", "count"}, the
// largest counts first) and "total".
QVariantMap calculateeUsageDataWithSortedDates(const QVariantMap& usageData, const QStringList& sortedDates,
                                               const QVariant& loggingEnabled);

// The report over every readable day of the data.
QVariantMap usageReport(const QVariantMap& usageData, const QVariant& loggingEnabled);

// The program's bundled usage page ("usage-view/index.html" of the resources), and
// whether an address is that page or a file beside it: the only page the usage bridges
// answer.
QUrl usagePageURL();
bool isUsagePageURL(const QUrl& url);
