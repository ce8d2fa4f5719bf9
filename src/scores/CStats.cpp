#include "scores/CStats.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "config/CLogs.h"

namespace fs = std::filesystem;

namespace {

const char* const kFileName = "playerstats.csv";

std::string DefaultFolder() {
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".ondrel").string();
}

// Splits CSV text into records of fields. A field that starts with a quote runs to the
// closing quote ("" inside is one quote) and may hold commas and line breaks; text
// after the closing quote is kept as it is. Blank lines give no record.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool inQuotes = false;
    bool fieldStarted = false;  // the line holds something, even an empty first field
    std::size_t i = 0;
    // A spreadsheet may put a byte-order mark in front; it is not part of the first name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) i = 3;
    auto endRecord = [&] {
        if (fieldStarted) {
            record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record.clear();
        field.clear();
        fieldStarted = false;
    };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty()) {
            inQuotes = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            endRecord();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    endRecord();
    return records;
}

// Plain fields are written as they are; a field holding a comma, a quote or a line
// break is quoted, so that the reader gets the same name back.
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// A finite number, or nothing ("nan", "inf" and words are no statistics).
std::optional<Number> ReadNumber(const std::string& text) {
    Number n;
    if (!Number::Parse(Trimmed(text), n) || !std::isfinite(n.Value())) return std::nullopt;
    return n;
}

// Rounds from the exact binary value, ties to even, and keeps it decimal: 4.0, 18.33.
Number RoundTo(double v, int places) {
    Number n;
    Number::Parse(fmt::format("{:.{}f}", v, places), n);
    return Number::Decimal(n.Value());
}

}  // namespace

std::string LowerName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < name.size()) {
            // UTF-8 U+00C0..U+00DE (except U+00D7, the multiplication sign): lower case is +0x20.
            const auto next = static_cast<unsigned char>(name[i + 1]);
            out += name[i];
            out += static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20 : next);
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

CStats::CStats(std::string gameName, CLogs& logs) : CStats(std::move(gameName), logs, DefaultFolder()) {}

CStats::CStats(std::string gameName, CLogs& logs, const std::string& folder)
    : GameName(std::move(gameName)), Logs(logs), path((fs::path(folder) / kFileName).string()) {
    CheckStatsFile();
    WritetoDict();
}

bool CStats::CheckStatsFile() {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    Logs.Log("WARNING", fmt::format("Stats file {} doesn't exists. Creating...", path));
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream file(path, std::ios::out | std::ios::app);
    if (!file) {
        // Statistics only tune handicaps: a match is still worth playing without them.
        Logs.Log("ERROR", fmt::format("Cannot create the stats file {}; players have no statistics", path));
        return false;
    }
    return true;
}

bool CStats::WritetoDict() {
    PlayerStatDict = {};
    readOk_ = false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) {
        Logs.Log("ERROR", fmt::format("Cannot read the stats file {}; players have no statistics", path));
        return false;
    }
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        // libstdc++ reports a read error (a folder in the file's place) by throwing.
        Logs.Log("ERROR", fmt::format("Cannot read the stats file {} ({}); players have no statistics", path,
                                      e.what()));
        return false;
    }
    for (auto& record : ParseCsv(content)) {
        std::string key = record.front();
        if (PlayerStatDict.Contains(key)) {
            Logs.Log("WARNING", "This name is duplicated in the file!  Skipping!");
            continue;
        }
        PlayerStatDict.Set(key, std::vector<std::string>(record.begin() + 1, record.end()));
    }
    readOk_ = true;
    return true;
}

bool CStats::WritetoCSV() const {
    // The table holds only what was read: writing it over a file that could not be read
    // would replace every player of that file with the few of this match.
    if (!readOk_) {
        Logs.Log("ERROR",
                 fmt::format("Not writing the stats file {}: it could not be read, so its players would "
                             "be lost",
                             path));
        return false;
    }
    // Written beside the file and renamed over it: a full disk or a kill leaves the old
    // file whole, never a cut line.
    const std::string temp = path + ".tmp";
    bool ok = false;
    {
        std::ofstream file(temp, std::ios::out | std::ios::trunc | std::ios::binary);
        for (const auto& [key, values] : PlayerStatDict) {
            file << CsvField(key);
            for (const auto& v : values) file << ',' << CsvField(v);
            file << '\n';
        }
        file.flush();
        ok = static_cast<bool>(file);
        file.close();
        ok = ok && static_cast<bool>(file);
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        Logs.Log("ERROR", fmt::format("Cannot write the stats file {}; it is left as it was", path));
        return false;
    }
    return true;
}

long long CStats::AddToField(const std::string& player, Field field, long long increase) {
    long long sum = 0;
    const long long was = WholeField(player, field);
    if (__builtin_add_overflow(was, increase, &sum)) {
        // A total this large cannot come from play; keep the largest figure rather than wrap.
        sum = increase > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
        Logs.Log("WARNING", fmt::format("Stats of {}: adding {} to field {} ({}) overflows; kept at {}",
                                        player, increase, field + 2, was, sum));
    }
    Entry(player)[field] = std::to_string(sum);
    return sum;
}

std::vector<std::string>& CStats::Entry(const std::string& player) {
    std::vector<std::string>* values = PlayerStatDict.Find(player);
    if (values == nullptr) {
        PlayerStatDict.Set(player, {"0", "0", "0", "0", "0", "0", "0"});
        values = PlayerStatDict.Find(player);
    }
    // A short line from outside gets its missing fields, so updates have a place to go.
    if (values->size() < FieldCount) values->resize(FieldCount, "0");
    return *values;
}

long long CStats::WholeField(const std::string& player, Field field) {
    const auto n = ReadNumber(Entry(player)[field]);
    return n && n->IsWhole() ? n->Truncated() : 0;
}

void CStats::IncreaseCricketMarks(const std::string& player, long long increase) {
    AddToField(player, CricketMarks, increase);
}

void CStats::IncreaseCricketThrows(const std::string& player, long long increase) {
    AddToField(player, CricketDarts, increase);
}

Number CStats::MPR(const std::string& player) {
    const long long marks = WholeField(player, CricketMarks);
    const long long darts = WholeField(player, CricketDarts);
    const Number mpr =
        darts == 0 ? Number(0) : RoundTo(static_cast<double>(marks) / static_cast<double>(darts) * 3, 6);
    Entry(player)[MPRField] = mpr.Text();
    Logs.Log("DEBUG", fmt::format("Marks:{}, Throws:{} , MPR:{}", marks, darts, mpr.Text()));
    return mpr;
}

void CStats::Increase01Points(const std::string& player, long long totalscore) {
    AddToField(player, X01Points, totalscore);
}

void CStats::Increase01Throws(const std::string& player, long long increase) {
    AddToField(player, X01Darts, increase);
}

Number CStats::PPD(const std::string& player) {
    const long long points = WholeField(player, X01Points);
    const long long darts = WholeField(player, X01Darts);
    const Number ppd =
        darts == 0 ? Number(0) : RoundTo(static_cast<double>(points) / static_cast<double>(darts), 2);
    Entry(player)[PPDField] = ppd.Text();
    return ppd;
}

Number CStats::PPR(const std::string& player) {
    const long long points = WholeField(player, X01Points);
    const long long darts = WholeField(player, X01Darts);
    const Number ppr =
        darts == 0 ? Number(0) : RoundTo(static_cast<double>(points) / static_cast<double>(darts) * 3, 2);
    Entry(player)[PPRField] = ppr.Text();
    return ppr;
}

std::optional<Number> CStats::FieldNumber(const std::string& key, Field field) const {
    const std::vector<std::string>* values = PlayerStatDict.Find(key);
    if (values == nullptr) return std::nullopt;
    if (field >= values->size()) {
        Logs.Log("WARNING",
                 fmt::format("Stats of {} lack field {}; counted as no statistics", key, field + 2));
        return std::nullopt;
    }
    auto n = ReadNumber((*values)[field]);
    if (!n)
        Logs.Log("WARNING",
                 fmt::format("Stats of {}: field {} is no number; counted as no statistics", key, field + 2));
    return n;
}

Number CStats::PlayerMPR(const std::string& playerName) const {
    const auto n = FieldNumber(LowerName(playerName), MPRField);
    return n ? Number::Decimal(n->Value()) : Number::Decimal(0.0);
}

long long CStats::PlayerPPD(const std::string& playerName) const {
    const std::string key = LowerName(playerName);
    const auto n = FieldNumber(key, PPDField);
    if (!n) return 0;
    // A negative or absurd figure cannot come from real play; it would turn the handicap upside down.
    if (n->Value() < 0 || n->Value() > 1e6) {
        Logs.Log("WARNING",
                 fmt::format("Stats of {}: points per dart {} out of range; counted as no statistics", key,
                             n->Text()));
        return 0;
    }
    return n->Truncated();
}
