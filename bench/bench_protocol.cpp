// Encoding and decoding speed of every record, and the goal that matters for
// a busy client or server: a TCBPlan with Chinese text decoded and encoded
// again at one million or more a second on one core.
#include "protocol/protocol.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace tavik;

namespace {

// Realistic text: what plans, reports and messages hold.
const QString Sentence =
    QStringLiteral("完成第一季度华东区客户回访工作，整理客户反馈的问题清单并提交技术部评估，"
                   "对重点客户安排上门拜访，跟进合同续签进度，每周五汇总进展并向部门经理汇报。"
                   "同时配合市场部准备下季度的产品推广方案，确保各项工作按计划推进。");

// Builds a string from Sentence, starting at index start and wrapping around its end, and counts
// two bytes for each character, so the text stays within capacity bytes at that rate. For example,
// capacity 9 stops at 8 bytes and gives 4 characters, while capacity 0 or 1 gives an empty string.
QString textFitting(int capacity, int start)
{
    QString s;
    int bytes = 0;
    for (int i = start; bytes + 2 <= capacity; ++i) {
        s += Sentence.at(i % Sentence.size());
        bytes += 2;
    }
    return s;
}

// Gives every field of r a plausible value through its own field table.
template <class R>
void fill(R &r)
{
    // Fields are numbered from 1, so each field gets a value of its own (20241, 20242, …), and
    // each String field starts at a different point of Sentence (i * 7).
    int i = 0;
    for (const auto &f : RecordTraits<R>::Fields) {
        ++i;
        QJsonValue v;
        switch (f.type) {
        case FieldType::Int32:
        case FieldType::UInt32:
        case FieldType::Int64:
            v = qint64(20240 + i);
            break;
        case FieldType::Byte:
            v = 1;
            break;
        case FieldType::Double:
            v = 45296.5 + i;
            break;
        case FieldType::Bool:
            v = true;
            break;
        case FieldType::String:
            // At two bytes a character the text takes at most width - 1 bytes. For example, width
            // 21 leaves 20 bytes, which is 10 characters.
            v = textFitting(f.width - 1, i * 7);
            break;
        case FieldType::Bytes:
            // The JSON value for a Bytes field is hex, two characters per byte. The bytes encoded
            // from a text fitting width / 2 therefore come back as a string of at most width hex
            // characters.
            v = QString::fromLatin1(gbk::encode(textFitting(f.width / 2, i)).toHex());
            break;
        // Nested records are filled by the requires chain below. Pointers keep their default
        // value.
        case FieldType::Record:
        case FieldType::Pointer:
            continue;
        }
        // An empty result from fromJson counts as success. Only then is the field whose offset
        // equals f.lengthOffset given the byte count, which is half the hex length: "c4e3" sets it
        // to 2.
        if (f.fromJson(r, v, f).isEmpty() && f.type == FieldType::Bytes) {
            for (const auto &length : RecordTraits<R>::Fields) {
                if (length.offset == f.lengthOffset)
                    length.fromJson(r, qint64(v.toString().size() / 2), length);
            }
        }
    }
    // Each requires-expression is checked at compile time. Only a record that has the member
    // recurses into it, which fills the nested record through its own field table.
    if constexpr (requires { r.BranchData; })
        fill(r.BranchData);
    if constexpr (requires { r.EmployeeData; })
        fill(r.EmployeeData);
    if constexpr (requires { r.PlanData; })
        fill(r.PlanData);
    if constexpr (requires { r.LogData; })
        fill(r.LogData);
    if constexpr (requires { r.WorkData; })
        fill(r.WorkData);
    if constexpr (requires { r.CBBoardSub; })
        fill(r.CBBoardSub);
    if constexpr (requires { r.CBStatus; })
        fill(r.CBStatus);
    if constexpr (requires { r.CBQuality; })
        fill(r.CBQuality);
}

// Returns a default-constructed R after fill has given every plain field a value.
template <class R>
R filled()
{
    R r;
    fill(r);
    return r;
}

// Encodes the same record into a stack buffer of exactly the record's wire size. DoNotOptimize and
// ClobberMemory keep the compiler from dropping the writes as unused. Bytes are counted as
// iterations times Size.
template <class R>
void BM_Encode(benchmark::State &state)
{
    const R r = filled<R>();
    std::array<char, RecordTraits<R>::Size> out;
    for (auto _ : state) {
        codec::encodeInto(r, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * RecordTraits<R>::Size);
}

// The encoding happens once, before the loop, so only decode from the raw bytes is timed.
template <class R>
void BM_Decode(benchmark::State &state)
{
    const QByteArray bytes = encode(filled<R>());
    for (auto _ : state) {
        R r = decode<R>(bytes.constData());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * RecordTraits<R>::Size);
}

// The goal: a plan as a client receives it (full Chinese texts) decoded from
// its packet and encoded into a packet again.
void BM_PlanRoundTrip(benchmark::State &state)
{
    TCBPlan plan;
    plan.id = 1024;
    plan.FromID = 7;
    plan.ToID = 19;
    plan.DeptName = QStringLiteral("华东区销售部");
    plan.ToName = QStringLiteral("王晓明");
    plan.FromName = QStringLiteral("李建国");
    plan.CreateDate = 45296.375;
    plan.BeginDate = 45297.0;
    plan.PlanDate = 45311.75;
    plan.Title = QStringLiteral("第一季度华东区客户回访及合同续签跟进");
    // Capacities 255, 180, 120 and 90 give 127, 90, 60 and 45 characters. The start indexes
    // differ, so the four texts are not copies of one another.
    plan.PlanText = textFitting(255, 0);
    plan.DoText = textFitting(180, 20);
    plan.CheckText = textFitting(120, 40);
    plan.ActionText = textFitting(90, 60);
    plan.ReText = QStringLiteral("进展顺利，注意重点客户的反馈。");
    plan.Inte = 90;
    plan.TheDay = 10;
    plan.DayHours = 8;
    plan.Quality = 2;
    plan.Status = 1;
    plan.priority = 1;
    plan.isNew = true;
    plan.TrueFileName = QStringLiteral("客户回访记录表.xlsx");
    plan.FileName = QStringLiteral("p20240105093000123");
    plan.FileSize = 48213;
    plan.IDP = 301;
    plan.IDD = 302;
    // The packet puts the kind byte before the record, so the record is decoded from offset 1 and
    // out holds 1 + Size bytes.
    const QByteArray in = packet(skSendPlan, plan);
    std::array<char, 1 + RecordTraits<TCBPlan>::Size> out;
    for (auto _ : state) {
        const TCBPlan p = decode<TCBPlan>(in.constData() + 1);
        // The kind byte is written each time so that out can match in byte for byte.
        out[0] = char(skSendPlan);
        codec::encodeInto(p, out.data() + 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The last round trip is compared with the original packet as a whole. A codec that changes
    // any field then shows as an error and not as a speed.
    if (std::memcmp(out.data(), in.constData(), out.size()) != 0)
        state.SkipWithError("the plan did not come back byte for byte");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlanRoundTrip);

// Registers an encode and a decode benchmark for one record type. Each one is named after its
// template and the type.
#define TAVIK_BENCH_RECORD(R)                                                                                \
    BENCHMARK_TEMPLATE(BM_Encode, R);                                                                        \
    BENCHMARK_TEMPLATE(BM_Decode, R)

TAVIK_BENCH_RECORD(TCBLogin);
TAVIK_BENCH_RECORD(TCBLoginResult);
TAVIK_BENCH_RECORD(Branch);
TAVIK_BENCH_RECORD(Employee);
TAVIK_BENCH_RECORD(TCBSendBranch);
TAVIK_BENCH_RECORD(TCBSendEmployee);
TAVIK_BENCH_RECORD(TCBStateChanged);
TAVIK_BENCH_RECORD(TCBOnLineCheck);
TAVIK_BENCH_RECORD(TCBHo);
TAVIK_BENCH_RECORD(TCBChangeNameAndPassword);
TAVIK_BENCH_RECORD(TCBNameAndPasswordChanged);
TAVIK_BENCH_RECORD(TCBPlan);
TAVIK_BENCH_RECORD(TCBMove);
TAVIK_BENCH_RECORD(TCBLog);
TAVIK_BENCH_RECORD(TCBLogSub);
TAVIK_BENCH_RECORD(TCBText);
TAVIK_BENCH_RECORD(TCBTextList);
TAVIK_BENCH_RECORD(TCBWork);
TAVIK_BENCH_RECORD(TCBWorkSub);
TAVIK_BENCH_RECORD(TCBBoardSub);
TAVIK_BENCH_RECORD(TCBBoardMSG);
TAVIK_BENCH_RECORD(TCBBoardCon);
TAVIK_BENCH_RECORD(TCBMsg);
TAVIK_BENCH_RECORD(TCBDelMsg);
TAVIK_BENCH_RECORD(TCBQueryPlan);
TAVIK_BENCH_RECORD(TCBSendQury);
TAVIK_BENCH_RECORD(TCBSendQuryLog);
TAVIK_BENCH_RECORD(TCBSendQuryWork);
TAVIK_BENCH_RECORD(TCBSendQuryBoard);
TAVIK_BENCH_RECORD(TCBQueryCon);
TAVIK_BENCH_RECORD(TCBStatus);
TAVIK_BENCH_RECORD(TCBQuality);
TAVIK_BENCH_RECORD(TCBSendQuryStatus);
TAVIK_BENCH_RECORD(TCBSendQuryQuality);
TAVIK_BENCH_RECORD(TCBUpdateFile);
TAVIK_BENCH_RECORD(TCBSendFile);

} // namespace

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
