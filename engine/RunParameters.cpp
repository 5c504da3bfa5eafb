#include "engine/RunParameters.h"

#include <filesystem>
#include <system_error>

#include "common/FileError.h"
#include "common/TextUtil.h"

namespace qm {

namespace {

ValidationResult Fail(std::string message) {
  return ValidationResult{false, std::move(message)};
}

// A relative name is looked for from the current folder, which the user may not know.
std::string ListNotFound(const std::string& name) {
  std::string message = "File \"" + name + "\" not found";
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
  if (ec) return message;
  std::string folder = absolute.lexically_normal().parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return message + " (looked for in " + folder + ")";
}

}  // namespace

ValidationResult ValidateRunParameters(Settings& settings, RunParameters& params,
                                       bool listFromStandardInput) {
  params.UrlListFileName.clear();
  if (!listFromStandardInput) {
    params.UrlListFileName = settings.String(ParameterRow::ListFile);
    // Looked at, never opened: a FIFO would wait for a writer.
    std::error_code ec;
    const auto status = std::filesystem::status(params.UrlListFileName, ec);
    if (ec || !std::filesystem::exists(status)) return Fail(ListNotFound(params.UrlListFileName));
    // A folder, a FIFO or a device: the reason the language files give.
    if (!std::filesystem::is_regular_file(status))
      return Fail(FileError("read", params.UrlListFileName, "not a regular file").what());
  }

  params.Timeout = std::chrono::milliseconds(settings.Integer(ParameterRow::Timeout));
  if (params.Timeout < std::chrono::milliseconds(1)) return Fail("Wrong timeout");
  params.TotalLimit = DefaultTotalLimit(params.Timeout);

  params.ThreadsCount = settings.Integer(ParameterRow::Slots);
  if (params.ThreadsCount < 1) return Fail("Wrong threads count");

  const std::string method = AsciiUpper(TrimBlanks(settings.String(ParameterRow::Method)));
  if (method == "HEAD")
    params.RequestMethod = SendMethod::Head;
  else if (method == "GET")
    params.RequestMethod = SendMethod::Get;
  else if (method == "POST")
    params.RequestMethod = SendMethod::Post;
  else
    return Fail("Wrong request method");

  params.MaxDownloadSize = settings.Integer(ParameterRow::MaxDownloadSize);
  if (params.MaxDownloadSize < 1) return Fail("Wrong maximum size of downloaded data");

  params.Delay = std::chrono::milliseconds(settings.Integer(ParameterRow::Delay));
  if (params.Delay < std::chrono::milliseconds(0)) return Fail("Wrong delay");

  params.SaveRequestDump = settings.Integer(ParameterRow::SaveRequestDump) == 1;
  params.SaveHeadDump = settings.Integer(ParameterRow::SaveHeadDump) == 1;
  params.SaveBodyDump = settings.Integer(ParameterRow::SaveBodyDump) == 1;

  params.DumpNameTemplate = settings.String(ParameterRow::DumpNameTemplate);
  params.KeepConnections = settings.Checking.KeepConnections == 1;
  return ValidationResult{true, {}};
}

std::chrono::milliseconds DefaultTotalLimit(std::chrono::milliseconds timeout) {
  if (timeout <= std::chrono::milliseconds(0)) return std::chrono::milliseconds(0);
  return timeout * kTimeoutsPerTotalLimit;
}

std::string HiddenDumpSwitchesNotice(const Settings& settings) {
  std::string rows;
  int count = 0;
  for (const ParameterRow dumpSwitch :
       {ParameterRow::SaveRequestDump, ParameterRow::SaveHeadDump, ParameterRow::SaveBodyDump}) {
    const std::int32_t row = RowNumber(dumpSwitch);
    std::int32_t value = 0;
    if (row < settings.ShownRows || !TryParseInteger(settings.Stored(dumpSwitch), value) || value != 1)
      continue;
    rows += (rows.empty() ? "" : ", ") + std::to_string(row);
    ++count;
  }
  if (count == 0) return {};
  return (count == 1 ? "Row " + rows + " switches a dump on (1)" : "Rows " + rows + " switch dumps on (1)") +
         ", but the language in effect shows rows 0 to " + std::to_string(settings.ShownRows - 1) +
         " only, so no dumps are written; a language file with 14 labels shows rows 8 to 13";
}

}  // namespace qm
