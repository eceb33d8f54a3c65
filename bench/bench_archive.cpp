// Archive reading as the main window does it: a full list rebuild, a selection scan, and the
// floor that any reader of a record-per-call archive pays (one fstat and one pread a record).

#include "platform/ansi.h"
#include "slipdesk/listline.h"
#include "slipdesk/slipfile.h"
#include "slipdesk/sliprecord.h"

// Qt includes
#include <QString>
#include <QTemporaryDir>

// benchmark includes
#include <benchmark/benchmark.h>

// system includes
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Slips with texts of everyday lengths; every tenth one deleted.
TSlipRecord SampleSlip(int i)
{
    TSlipRecord r;
    r.SetText(TSlipField::Status, i % 10 == 7 ? "*" : " ");
    r.SetText(TSlipField::Number, std::to_string(i));
    r.SetText(TSlipField::Payer1, "ROSSI MARIO " + std::to_string(i % 977));
    r.SetText(TSlipField::Payer2, i % 3 ? "" : "PRESSO BIANCHI");
    r.SetText(TSlipField::Holder1, "COMUNE DI ROMA - SERVIZIO TRIBUTI");
    r.SetText(TSlipField::Holder2, i % 2 ? "UFFICIO ENTRATE" : "");
    r.SetText(TSlipField::Street, "VIA DEL CORSO " + std::to_string(i % 300));
    r.SetText(TSlipField::PostCode, "00186");
    r.SetText(TSlipField::Town, "ROMA");
    r.SetText(TSlipField::Account, "12345678");
    r.SetText(TSlipField::Euros, std::to_string(i % 99999));
    r.SetText(TSlipField::Cents, "50");
    r.SetText(TSlipField::Reason1, "TASSA RIFIUTI ANNO 2024 RATA UNICA \xE0 SALDO");
    r.SetText(TSlipField::Reason2, i % 4 ? "" : "RIF. PRATICA " + std::to_string(i));
    r.SetText(TSlipField::AmountWords, "#centocinquantatremilaquattrocento/50#");
    return r;
}

// The archive of a size, made once and kept for the run.
const std::string& ArchiveOf(int records)
{
    static std::map<int, std::string> made;
    auto it = made.find(records);
    if (it != made.end())
        return it->second;

    const std::string path = Folder().filePath(QString("archive-%1.qnl").arg(records)).toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    constexpr int kChunk = 4096;
    std::vector<unsigned char> buf;
    buf.reserve(kChunk * TSlipRecord::Size);
    for (int i = 0; i < records; ++i) {
        const TSlipRecord r = SampleSlip(i);
        buf.insert(buf.end(), r.Bytes.begin(), r.Bytes.end());
        if (buf.size() == buf.capacity() || i + 1 == records) {
            if (::write(fd, buf.data(), buf.size()) != ssize_t(buf.size()))
                throw std::runtime_error("cannot write " + path);
            buf.clear();
        }
    }
    ::close(fd);
    return made.emplace(records, path).first->second;
}

// The list rebuild at the data level: the window adds each line to its list widget; the
// conversion to QString is counted, the widget is not.
void BM_ListRebuild(benchmark::State& state)
{
    const int records = int(state.range(0));
    TSlipFile file(ArchiveOf(records));
    file.OpenSlipFile();
    int64_t lines = 0;
    for (auto _ : state) {
        file.ReopenSlipFile();
        for (int i = 0; i < file.CountSlips(); ++i) {
            file.ReadSlip(i);
            if (file.SlipRec.Deleted())
                continue;
            QString line = FromAnsi(FormatListLine(file.SlipRec));
            benchmark::DoNotOptimize(line);
            ++lines;
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["lines"] = benchmark::Counter(double(lines) / double(state.iterations()));
}

// Selecting a line: every record read and its number compared with the key.
void BM_SelectionScan(benchmark::State& state)
{
    const int records = int(state.range(0));
    TSlipFile file(ArchiveOf(records));
    file.OpenSlipFile();
    const std::string key = std::to_string(records / 2);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < file.CountSlips(); ++i) {
            file.ReadSlip(i);
            if (file.SlipRec.Text(TSlipField::Number) == key)
                ++hits;
        }
    }
    if (hits != int64_t(state.iterations()))
        state.SkipWithError("the key was not found exactly once per scan");
    state.SetItemsProcessed(state.iterations() * records);
}

// The floor: the system calls alone, one fstat and one pread of a record per record.
void BM_Floor(benchmark::State& state)
{
    const int records = int(state.range(0));
    const int fd = ::open(ArchiveOf(records).c_str(), O_RDWR | O_CLOEXEC);
    unsigned char buf[TSlipRecord::Size];
    for (auto _ : state) {
        for (off_t i = 0;; ++i) {
            struct stat st;
            ::fstat(fd, &st);
            if (i >= st.st_size / off_t(TSlipRecord::Size))
                break;
            benchmark::DoNotOptimize(::pread(fd, buf, sizeof buf, i * off_t(sizeof buf)));
        }
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * records);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ListRebuild)->Apply(Sizes);
BENCHMARK(BM_SelectionScan)->Apply(Sizes);
BENCHMARK(BM_Floor)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
