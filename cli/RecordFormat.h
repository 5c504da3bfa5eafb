#pragma once

namespace qm {

// How the batch program writes a record per link: not at all, JSON lines or CSV.
enum class RecordFormat { None, Jsonl, Csv };

}  // namespace qm
