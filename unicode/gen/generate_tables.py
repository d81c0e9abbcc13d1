#!/usr/bin/env python3
"""Generates unicode/src/tables.inc from the Unicode Character Database.

Usage: generate_tables.py [UCD_DIR] [OUTPUT]
  UCD_DIR defaults to /usr/share/unicode (Debian package unicode-data),
  OUTPUT to ../src/tables.inc next to this script.

Standard library only. The output is committed so the build needs no UCD.
Every per-code-point table is a two-stage table: stage1[cp >> SHIFT] picks a
block, stage2[block * BLOCK + (cp & MASK)] holds a record index. The block
size is chosen per table to minimise its size.
"""
import os
import re
import sys

EXPECTED_VERSION = "15.0.0"
MAX_CP = 0x110000

GC_NAMES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No",
            "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So",
            "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"]
GC = {n: i for i, n in enumerate(GC_NAMES)}
WB_NAMES = ["Other", "CR", "LF", "Newline", "Extend", "ZWJ", "Regional_Indicator",
            "Format", "Katakana", "Hebrew_Letter", "ALetter", "Single_Quote",
            "Double_Quote", "MidNumLet", "MidLetter", "MidNum", "Numeric",
            "ExtendNumLet", "WSegSpace"]
GCB_NAMES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
             "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"]

# Flag bits of a property record (must match unicode/src/tables.hpp).
FLAG_BITS = ["White_Space", "Alphabetic", "Uppercase", "Lowercase", "Join_Control",
             "Extended_Pictographic", "Cased", "Case_Ignorable"]

# Property record layout (uint32): gc 0-4, flags 5-12, word break 13-17,
# grapheme break 18-21, canonical combining class 22-29.


def die(msg):
    sys.stderr.write("generate_tables.py: " + msg + "\n")
    sys.exit(1)


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def check_version(path, lines):
    for line in lines[:10]:
        m = (re.search(r"-(\d+\.\d+\.\d+)\.txt", line)
             or re.search(r"Emoji Version (\d+\.\d+)()", line))
        if m and m.lastindex == 2:  # emoji data names only major.minor
            if m.group(1) + ".0" != EXPECTED_VERSION:
                die(f"{path} is emoji version {m.group(1)}, expected {EXPECTED_VERSION}")
            return
        if m:
            if m.group(1) != EXPECTED_VERSION:
                die(f"{path} is version {m.group(1)}, expected {EXPECTED_VERSION}")
            return
    die(f"{path}: no version header")


def data_fields(path):
    """Yields the ';'-separated, stripped fields of each data line of a UCD file."""
    lines = read_lines(path)
    check_version(path, lines)
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if line:
            yield [f.strip() for f in line.split(";")]


def parse_property_file(path, wanted=None):
    """Returns {value: [(lo, hi), ...]} of a 'XXXX..YYYY ; Value' file."""
    out = {}
    for fields in data_fields(path):
        cps, value = fields[0], fields[1]
        if wanted is not None and value not in wanted:
            continue
        if ".." in cps:
            lo, hi = (int(x, 16) for x in cps.split(".."))
        else:
            lo = hi = int(cps, 16)
        out.setdefault(value, []).append((lo, hi))
    return out


def set_from_ranges(ranges):
    s = set()
    for lo, hi in ranges:
        s.update(range(lo, hi + 1))
    return s


def cps_of(text):
    return [int(x, 16) for x in text.split()]


def parse_unicode_data(path):
    gc = [GC["Cn"]] * MAX_CP
    ccc = [0] * MAX_CP
    decomp = {}
    upper = {}
    lower = {}
    first = None
    for line in read_lines(path):
        f = line.split(";")
        cp = int(f[0], 16)
        name = f[1]
        if name.endswith(", First>"):
            first = cp
            continue
        lo = first if name.endswith(", Last>") else cp
        first = None
        for c in range(lo, cp + 1):
            gc[c] = GC[f[2]]
            ccc[c] = int(f[3])
        if f[5] and not f[5].startswith("<"):
            decomp[cp] = cps_of(f[5])
        if f[12]:
            upper[cp] = int(f[12], 16)
        if f[13]:
            lower[cp] = int(f[13], 16)
    return gc, ccc, decomp, upper, lower


def parse_case_folding(path):
    simple, full = {}, {}
    for f in data_fields(path):
        cp, status, mapping = int(f[0], 16), f[1], cps_of(f[2])
        if status in ("C", "S"):
            assert len(mapping) == 1
            simple[cp] = mapping[0]
        if status in ("C", "F"):
            full[cp] = mapping
    return simple, full


def parse_special_casing(path):
    lower, upper = {}, {}
    for f in data_fields(path):
        if len(f) > 4 and f[4]:
            continue  # conditional (language or context): not unconditional
        cp = int(f[0], 16)
        lower[cp] = cps_of(f[1])
        upper[cp] = cps_of(f[3])
    return lower, upper


def two_stage(values, max_shift=10):
    """Best two-stage split of `values` (len MAX_CP). Returns (shift, stage1, stage2)."""
    best = None
    vmax = max(values)
    item = 1 if vmax < 256 else 2 if vmax < 65536 else 4
    for shift in range(4, max_shift + 1):
        size = 1 << shift
        blocks = {}
        stage1 = []
        stage2 = []
        for start in range(0, MAX_CP, size):
            blk = tuple(values[start:start + size])
            idx = blocks.get(blk)
            if idx is None:
                idx = len(blocks)
                blocks[blk] = idx
                stage2.extend(blk)
            stage1.append(idx)
        s1item = 1 if len(blocks) < 256 else 2
        cost = len(stage1) * s1item + len(stage2) * item
        if best is None or cost < best[0]:
            best = (cost, shift, stage1, stage2)
    return best[1], best[2], best[3]


def ctype(values):
    m = max(values) if values else 0
    mn = min(values) if values else 0
    if mn < 0:
        return "std::int32_t"
    return "std::uint8_t" if m < 256 else "std::uint16_t" if m < 65536 else "std::uint32_t"


def emit_array(out, ctype_name, name, values, per_line=16, fmt="{}"):
    out.append(f"inline constexpr {ctype_name} {name}[{len(values)}] = {{")
    for i in range(0, len(values), per_line):
        out.append("  " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    out.append("};")


def emit_two_stage(out, prefix, values):
    shift, s1, s2 = two_stage(values)
    out.append(f"inline constexpr unsigned {prefix}_shift = {shift};")
    emit_array(out, ctype(s1), f"{prefix}_stage1", s1)
    emit_array(out, ctype(s2), f"{prefix}_stage2", s2)
    return (len(s1) * (1 if max(s1) < 256 else 2)
            + len(s2) * (1 if max(s2) < 256 else 2 if max(s2) < 65536 else 4))


def ranges_of(pred_values):
    """Sorted, merged ranges of the code points in a set."""
    out = []
    for cp in sorted(pred_values):
        if out and out[-1][1] + 1 == cp:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "tables.inc")
    p = lambda *parts: os.path.join(ucd, *parts)

    gc, ccc, decomp, s_upper, s_lower = parse_unicode_data(p("UnicodeData.txt"))
    props = parse_property_file(p("PropList.txt"), {"White_Space", "Join_Control"})
    dcp = parse_property_file(p("DerivedCoreProperties.txt"),
                              {"Alphabetic", "Uppercase", "Lowercase", "Cased",
                               "Case_Ignorable"})
    emoji = parse_property_file(p("emoji", "emoji-data.txt"), {"Extended_Pictographic"})
    wbp = parse_property_file(p("auxiliary", "WordBreakProperty.txt"))
    gcbp = parse_property_file(p("auxiliary", "GraphemeBreakProperty.txt"))
    fold_simple, fold_full = parse_case_folding(p("CaseFolding.txt"))
    sc_lower, sc_upper = parse_special_casing(p("SpecialCasing.txt"))

    sets = {}
    for name in FLAG_BITS:
        src = props if name in props else dcp if name in dcp else emoji
        if name not in src:
            die(f"property {name} not found")
        sets[name] = set_from_ranges(src[name])

    wb = [0] * MAX_CP
    for value, rs in wbp.items():
        if value not in WB_NAMES:
            die(f"unknown Word_Break value {value}")
        for lo, hi in rs:
            for c in range(lo, hi + 1):
                wb[c] = WB_NAMES.index(value)
    gcb = [0] * MAX_CP
    for value, rs in gcbp.items():
        if value not in GCB_NAMES:
            die(f"unknown Grapheme_Cluster_Break value {value}")
        for lo, hi in rs:
            for c in range(lo, hi + 1):
                gcb[c] = GCB_NAMES.index(value)

    # ---- property records
    flag_masks = [0] * MAX_CP
    for bit, name in enumerate(FLAG_BITS):
        for c in sets[name]:
            flag_masks[c] |= 1 << bit
    rec_index = {}
    records = []
    prop_idx = [0] * MAX_CP
    for c in range(MAX_CP):
        r = gc[c] | (flag_masks[c] << 5) | (wb[c] << 13) | (gcb[c] << 18) | (ccc[c] << 22)
        i = rec_index.get(r)
        if i is None:
            i = len(records)
            rec_index[r] = i
            records.append(r)
        prop_idx[c] = i

    # ---- case records
    pool = [0]  # offset 0 unused so that (0, 0) reads as "none"
    pool_index = {}

    def intern(seq):
        key = tuple(seq)
        if key in pool_index:
            return pool_index[key]
        off = len(pool)
        pool.extend(seq)
        pool_index[key] = off
        return off

    specials = [(0, 0, 0, 0, 0, 0)]
    case_records = []
    case_rec_index = {}
    case_idx = [0] * MAX_CP
    for c in range(MAX_CP):
        sf = fold_simple.get(c, c)
        sl = s_lower.get(c, c)
        su = s_upper.get(c, c)
        ff = fold_full.get(c, [sf])
        fl = sc_lower.get(c, [sl])
        fu = sc_upper.get(c, [su])
        special = 0
        if ff != [sf] or fl != [sl] or fu != [su]:
            special = len(specials)
            specials.append((intern(ff), len(ff), intern(fl), len(fl), intern(fu), len(fu)))
        rec = (sf - c, sl - c, su - c, special)
        i = case_rec_index.get(rec)
        if i is None:
            i = len(case_records)
            case_rec_index[rec] = i
            case_records.append(rec)
        case_idx[c] = i
    if len(pool) >= 65536 or len(specials) >= 65536:
        die("case pool too large")

    # ---- simple fold orbits
    groups = {}
    for c, t in fold_simple.items():
        groups.setdefault(t, {t}).add(c)
    orbit_pool = []
    orbit_entries = []  # (cp, offset, length)
    for t, members in groups.items():
        members = sorted(members)
        off = len(orbit_pool)
        orbit_pool.extend(members)
        for m in members:
            orbit_entries.append((m, off, len(members)))
    orbit_entries.sort()
    max_orbit = max(e[2] for e in orbit_entries)

    # ---- canonical decomposition (full, recursive; Hangul is algorithmic)
    def full_decomp(c):
        d = decomp.get(c)
        if d is None:
            return [c]
        out = []
        for x in d:
            out.extend(full_decomp(x))
        return out
    dpool = []
    doffsets = [0]
    decomp_idx = [0] * MAX_CP
    for c in sorted(decomp):
        dpool.extend(full_decomp(c))
        doffsets.append(len(dpool))
        decomp_idx[c] = len(doffsets) - 1
    max_decomp = max(doffsets[i + 1] - doffsets[i] for i in range(len(doffsets) - 1))

    # ---- range lists
    numeric = {c for c in range(MAX_CP) if GC_NAMES[gc[c]] in ("Nd", "Nl", "No")}
    word = set(sets["Alphabetic"]) | set(sets["Join_Control"]) | {
        c for c in range(MAX_CP) if GC_NAMES[gc[c]] in ("Mn", "Mc", "Me", "Nd", "Pc")}
    prop_ranges = [
        ("WhiteSpace", sets["White_Space"]),
        ("Alphabetic", sets["Alphabetic"]),
        ("Uppercase", sets["Uppercase"]),
        ("Lowercase", sets["Lowercase"]),
        ("Numeric", numeric),
        ("WordChar", word),
        ("ExtendedPictographic", sets["Extended_Pictographic"]),
        ("JoinControl", sets["Join_Control"]),
    ]
    gc_sets = [set() for _ in GC_NAMES]
    for c in range(MAX_CP):
        gc_sets[gc[c]].add(c)

    # ---- output
    out = [
        "// Generated by unicode/gen/generate_tables.py from the Unicode Character",
        f"// Database {EXPECTED_VERSION}. Do not edit.",
        "// clang-format off",
        "",
        f'inline constexpr char kTablesVersion[] = "{EXPECTED_VERSION}";',
        "",
        "// Property records: gc bits 0-4, flags bits 5-12 (" + ", ".join(FLAG_BITS) + "),",
        "// word break bits 13-17, grapheme break bits 18-21, combining class bits 22-29.",
    ]
    emit_array(out, "std::uint32_t", "kPropRecords", records, 8, "0x{:08X}u")
    sizes = {"props": len(records) * 4}
    sizes["props"] += emit_two_stage(out, "kProp", prop_idx)
    emit_array(out, "std::uint32_t", "kAsciiProps", [records[prop_idx[c]] for c in range(128)],
                8, "0x{:08X}u")
    out.append("")
    out.append("// Case records: {simple fold delta, simple lower delta, simple upper delta,")
    out.append("// index into kCaseSpecial (0: full mappings equal the simple ones)}.")
    out.append(f"inline constexpr CaseRecord kCaseRecords[{len(case_records)}] = {{")
    for r in case_records:
        out.append("  {%d, %d, %d, %d}," % r)
    out.append("};")
    sizes["case"] = len(case_records) * 16 + emit_two_stage(out, "kCase", case_idx)
    out.append("// Full mappings: {fold offset, fold length, lower offset, lower length,")
    out.append("// upper offset, upper length} into kCasePool.")
    out.append(f"inline constexpr CaseSpecial kCaseSpecial[{len(specials)}] = {{")
    for s in specials:
        out.append("  {%d, %d, %d, %d, %d, %d}," % s)
    out.append("};")
    emit_array(out, "char32_t", "kCasePool", pool, 12, "0x{:04X}")
    out.append("")
    out.append(f"inline constexpr std::size_t kMaxOrbit = {max_orbit};")
    emit_array(out, "char32_t", "kOrbitPool", orbit_pool, 12, "0x{:04X}")
    out.append("// Every code point with an orbit of two or more, ascending, and its orbit.")
    emit_array(out, "char32_t", "kOrbitCodePoints", [e[0] for e in orbit_entries], 12, "0x{:04X}")
    out.append(f"inline constexpr OrbitRef kOrbitRefs[{len(orbit_entries)}] = {{")
    for i in range(0, len(orbit_entries), 8):
        out.append("  " + " ".join("{%d, %d}," % e[1:] for e in orbit_entries[i:i + 8]))
    out.append("};")
    out.append("")
    out.append(f"inline constexpr std::size_t kMaxDecomposition = {max_decomp};")
    emit_array(out, "char32_t", "kDecompPool", dpool, 12, "0x{:04X}")
    emit_array(out, "std::uint16_t", "kDecompOffsets", doffsets)
    sizes["decomp"] = len(dpool) * 4 + len(doffsets) * 2 + emit_two_stage(out, "kDecomp", decomp_idx)
    out.append("")

    def emit_ranges(name, s):
        rs = ranges_of(s)
        out.append(f"inline constexpr CodePointRange {name}[{max(len(rs), 1)}] = {{")
        if not rs:
            out.append("  {0, 0},")
        for i in range(0, len(rs), 6):
            out.append("  " + " ".join("{0x%04X, 0x%04X}," % (lo, hi) for lo, hi in rs[i:i + 6]))
        out.append("};")
        return len(rs)

    counts = []
    for name, s in prop_ranges:
        counts.append(emit_ranges(f"kRanges{name}", s))
    out.append("inline constexpr std::span<const CodePointRange> kPropertyRanges[] = {")
    for (name, _), n in zip(prop_ranges, counts):
        out.append(f"  {{kRanges{name}, {n}}},")
    out.append("};")
    counts = []
    for i, name in enumerate(GC_NAMES):
        counts.append(emit_ranges(f"kRangesGc{name}", gc_sets[i]))
    out.append("inline constexpr std::span<const CodePointRange> kCategoryRanges[] = {")
    for name, n in zip(GC_NAMES, counts):
        out.append(f"  {{kRangesGc{name}, {n}}},")
    out.append("};")
    out.append("// clang-format on")

    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    sys.stderr.write(f"wrote {out_path}: records {len(records)}, case records "
                     f"{len(case_records)}, specials {len(specials)}, orbits "
                     f"{len(groups)} (max {max_orbit}), decompositions {len(doffsets) - 1} "
                     f"(max {max_decomp}), table bytes {sizes}\n")


if __name__ == "__main__":
    main()
