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

}  // namespace

ValidationResult ValidateRunParameters(ParameterTable& table, RunParameters& params) {
  params.UrlListFileName = table.ParamAsString(2);
  // Looked at, never opened: a FIFO would wait for a writer.
  std::error_code ec;
  const auto status = std::filesystem::status(params.UrlListFileName, ec);
  if (ec || !std::filesystem::exists(status))
    return Fail("File \"" + params.UrlListFileName + "\" not found");
  // A folder, a FIFO or a device: the reason the language files give.
  if (!std::filesystem::is_regular_file(status))
    return Fail(FileError("read", params.UrlListFileName, "not a regular file").what());

  params.Timeout = table.ParamAsInteger(3);
  if (params.Timeout < 1) return Fail("Wrong timeout");

  params.ThreadsCount = table.ParamAsInteger(4);
  if (params.ThreadsCount < 1) return Fail("Wrong threads count");

  params.RequestMethod = AsciiUpper(TrimBlanks(table.ParamAsString(5)));
  if (params.RequestMethod != "HEAD" && params.RequestMethod != "GET" && params.RequestMethod != "POST")
    return Fail("Wrong request method");

  params.MaxDownloadSize = table.ParamAsInteger(6);
  if (params.MaxDownloadSize < 1) return Fail("Wrong maximum size of downloaded data");

  params.Delay = table.ParamAsInteger(7);
  if (params.Delay < 0) return Fail("Wrong delay");

  params.SaveRequestDump = table.ParamAsInteger(11) == 1;
  params.SaveHeadDump = table.ParamAsInteger(12) == 1;
  params.SaveBodyDump = table.ParamAsInteger(13) == 1;

  params.DumpNameTemplate = table.ParamAsString(8);
  return ValidationResult{true, {}};
}

}  // namespace qm
