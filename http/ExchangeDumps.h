#pragma once
// Exchange dump files: their names, their contents and how a text is written as lines.
#include <cstdint>
#include <string>
#include <vector>

#include "common/FileError.h"
#include "common/LocalTime.h"

namespace qm {

inline constexpr const char* kDumpTimeFormat = "YYYY_MM_DD-HH_NN_SS-ZZZ";
inline constexpr const char* kGetQueryTemplate = "SendGetRequest_Synapse_%s_%s_Query.txt";
inline constexpr const char* kPostQueryTemplate = "SendPostRequest_Synapse_%s_%s_Query.txt";
inline constexpr const char* kAnswerTemplate = "SendPostRequest_Synapse_%s_%s_Answer.txt";
// When both answer dumps of one exchange fall back they share worker and time, so their
// names tell header and body apart.
inline constexpr const char* kHeadAnswerTemplate = "SendPostRequest_Synapse_%s_%s_Head_Answer.txt";
inline constexpr const char* kBodyAnswerTemplate = "SendPostRequest_Synapse_%s_%s_Body_Answer.txt";

// Writes a dump, the text's lines (ended by CR LF, CR or LF) each followed by CR LF: to
// the path when it is not empty and nothing is there, else to the template's name, its
// first "%s" = worker number, second = time. It writes only into a file it creates itself:
// every name is created exclusively and without following a link, so nothing that exists
// is written through or over (a link, dangling or not, counts as taken). A generated name
// that is taken gets "_2", "_3", ... before its extension; it goes into generatedFolder
// ("": the current folder). Returns the name written; throws FileError, as for a path
// naming a folder.
std::string SaveDumpFile(const std::string& path, const std::string& timeStampFormat,
                         const std::string& nameTemplate, const LocalTimeStamp& startTime,
                         std::int32_t workerNumber, const std::string& text,
                         const std::string& generatedFolder = "");
// A dump path that SaveDumpFile will not use for its own name (it falls back): something
// other than a folder is there, a link included.
bool IsDumpPathTaken(const std::string& path);

// The header lines a request dump shows: the list as the builders left it, except for a
// URL with user info, whose builders' Host line would show the credentials. There the
// Host line is the one that goes on the wire (no user info, the port unless it is the
// scheme's own), followed by the Authorization line when credentials are sent, its
// password replaced by "********" before it is encoded.
std::vector<std::string> RequestDumpHeaders(const std::vector<std::string>& headers, const std::string& url);

// Every line followed by CR LF; an empty list gives one CR LF.
std::string HeadersToText(const std::vector<std::string>& headers);

std::string BuildHeadRequestText(const std::vector<std::string>& headers, const std::string& path,
                                 const std::string& httpVersion);
std::string BuildGetRequestText(const std::vector<std::string>& headers, const std::string& path,
                                const std::string& httpVersion);
std::string BuildPostRequestText(const std::vector<std::string>& headers, const std::string& path,
                                 const std::string& httpVersion, const std::string& body);

}  // namespace qm
