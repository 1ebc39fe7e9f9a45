#!/usr/bin/env python3
"""Measures every device's loudness at every mixing rate, for the output path's level table.

Renders each module through all fourteen devices at each of the setup dialog's rates under
`--level hardware` (the devices' own relations) and prints one CSV line per module, rate and
device: integrated loudness (LUFS) and true peak (dBTP), with the swing placed at the output
path's level. With --table it prints the level table: per device and rate, the matched gain that
brings the device's mean loudness over the modules onto the target, and with --largest (the same
measurements of full-scale modules) each device's largest output, plus the margin for waveforms
not tried.

  tools/measure_levels.py data/modules > shipped.csv
  tools/measure_levels.py --write-full-scale /tmp/full
  tools/measure_levels.py --seconds 8 /tmp/full > full.csv
  tools/measure_levels.py --table shipped.csv --largest full.csv [--check corpus.csv]
"""
import argparse
import csv
import os
import re
import statistics
import subprocess
import sys
import tempfile

RATES = [8000, 10000, 12000, 14000, 16000, 18000, 20000]
ROW = re.compile(r"^(\S+)\s+(\S+)\s+\d+:\d+\.\d\s+(-?[\d.]+|silent) (?:LUFS)?\s+(-?[\d.]+|silent)")


def measure(harpsbells, modules, seconds, rates, out):
    writer = csv.writer(out)
    writer.writerow(["module", "rate", "device", "lufs", "dbtp"])
    for rate in rates:
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run(
                [harpsbells, "render", *modules, "--device", "all", "--level", "hardware",
                 "--seconds", str(seconds), "--rate", str(rate), "--format", "f32",
                 "-o", folder],
                capture_output=True, text=True, check=False)
        for line in result.stdout.splitlines() + result.stderr.splitlines():
            match = ROW.match(line)
            if match and match.group(3) != "silent":
                writer.writerow([match.group(1), rate, match.group(2), match.group(3),
                                 match.group(4)])
        print(f"rate {rate}: done", file=sys.stderr)


def full_scale_module(title, sample, periods):
    """An "M.K." module of one pattern: `sample` looped on all four channels at full volume, the
    rows 0, 16, 32 and 48 striking it together at each of `periods`."""
    header = bytearray(1084)
    header[0:len(title)] = title.encode()
    words = len(sample) // 2
    header[42:44] = words.to_bytes(2, "big")
    header[45] = 64
    header[48:50] = words.to_bytes(2, "big")
    header[950] = 1
    header[951] = 127
    header[1080:1084] = b"M.K."
    pattern = bytearray(1024)
    for row, period in zip((0, 16, 32, 48), periods):
        for channel in range(4):
            cell = row * 16 + channel * 4
            pattern[cell:cell + 3] = bytes([period >> 8, period & 0xFF, 0x10])
    return bytes(header) + bytes(pattern) + bytes(sample)


def write_full_scale(folder):
    """Modules that drive every device to its largest output: full-swing square waves in phase
    (the filters' overshoot), a swing held for half a second each side (the DC removal doubles
    it), the mixer's fastest alternation, and bursts of it between held levels."""
    low, high = 128, 127  # -128 and +127 as signed bytes
    pitches = (856, 428, 214, 113)
    modules = {
        "square.mod": ([high] * 32 + [low] * 32, pitches),
        "held.mod": ([low] * 2100 + [high] * 2100, (856,) * 4),
        "fastest.mod": ([high, low] * 32, pitches),
        "burst.mod": ([low] * 600 + [high, low] * 8 + [high] * 600 + [low, high] * 8, pitches),
    }
    os.makedirs(folder, exist_ok=True)
    for name, (sample, periods) in modules.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(full_scale_module(name[:-4], sample, periods))


def read(path):
    with open(path, newline="") as file:
        return [dict(row, rate=int(row["rate"]), lufs=float(row["lufs"]), dbtp=float(row["dbtp"]))
                for row in csv.DictReader(file)]


DAC_DEVICES = {"DAC-Mono", "SBlaster-Mono", "DMA-SB-Mono", "DAC-Stereo", "Mix-DAC-Stereo",
               "Mix2-DAC-Stereo", "DAC-SB", "Mix-DAC-SB", "Mix2-DAC-SB", "DMA-SB-Stereo",
               "Mix-DMA-SB-Stereo", "Mix2-DMA-SB-Stereo"}


def gains(rows, target):
    """The converters' gains bring their mean loudness to the target. The speaker's and the FM
    card's loudness follows a song's only loosely, so theirs is the gain that keeps their largest
    distance from the converters' median, over the songs, the smallest."""
    by_device = {}
    for row in rows:
        by_device.setdefault((row["device"], row["rate"]), []).append(row["lufs"])
    table = {key: round(target - statistics.mean(values), 1)
             for key, values in by_device.items() if key[0] in DAC_DEVICES}
    others = [key for key in by_device if key[0] not in DAC_DEVICES]
    table.update({key: 0.0 for key in others})
    for device, rate in others:
        low, high = spread([row for row in rows if row["rate"] == rate], table)[(device, rate)]
        table[(device, rate)] = round(-(low + high) / 2, 1)
    return table


def spread(rows, table):
    """Each device's distance from the DAC devices' median loudness on each module, matched."""
    matched = {}
    for row in rows:
        key = (row["module"], row["rate"])
        matched.setdefault(key, {})[row["device"]] = row["lufs"] + table[(row["device"], row["rate"])]
    worst = {}
    for key, devices in matched.items():
        converters = [v for d, v in devices.items() if d in DAC_DEVICES]
        if not converters:
            continue  # silent through the converters: nothing to match
        median = statistics.median(converters)
        for device, lufs in devices.items():
            low, high = worst.get((device, key[1]), (float("inf"), float("-inf")))
            worst[(device, key[1])] = (min(low, lufs - median), max(high, lufs - median))
    return worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("modules", nargs="*")
    parser.add_argument("--harpsbells", default="build/rel/src/host/harpsbells")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rates", default=",".join(map(str, RATES)))
    parser.add_argument("--table", help="a CSV of measurements: print the matched gains")
    parser.add_argument("--check", help="a CSV of other modules: their spread under the gains")
    parser.add_argument("--write-full-scale", metavar="DIR", help="write the full-scale modules")
    parser.add_argument("--largest", help="a CSV of full-scale modules: each device's largest output")
    parser.add_argument("--margin", type=float, default=0.5, help="added to the largest, dB")
    parser.add_argument("--target", type=float, default=-19.4, help="matched loudness, LUFS")
    args = parser.parse_args()
    if args.write_full_scale:
        write_full_scale(args.write_full_scale)
        return
    if not args.table:
        rates = [int(rate) for rate in args.rates.split(",")]
        measure(os.path.abspath(args.harpsbells), args.modules, args.seconds, rates, sys.stdout)
        return
    rows = read(args.table)
    table = gains(rows, args.target)
    devices = sorted({device for device, _ in table}, key=lambda d: (d not in ("Speaker", "AdLib"), d))
    rates = sorted({rate for _, rate in table})
    largest = {}
    for row in read(args.largest) if args.largest else []:
        largest[row["device"]] = max(largest.get(row["device"], -200.0), row["dbtp"] + args.margin)
    print("// device, matched gain dB at " + ", ".join(map(str, rates)) + " Hz; largest output dBTP")
    for device in devices:
        gains_text = ", ".join(f"{table[(device, rate)] + 0.0:.1f}".replace("-0.0", "0.0")
                               for rate in rates)
        print(f'    {{"{device}", {{{gains_text}}}, {largest.get(device, 0.0):.1f}}},')
    if largest:
        room = min(-1.0 - (largest[d] + max(table[(d, r)] for r in rates)) for d in devices)
        print(f"// matched at gain 0 stays below -1 dBTP by at least {room:+.1f} dB")
    for name, checked in (("measured", rows), ("checked", read(args.check) if args.check else [])):
        if not checked:
            continue
        print(f"\n{name}: each device's distance from the DAC devices' median, LU (low, high)")
        for (device, rate), (low, high) in sorted(spread(checked, table).items()):
            print(f"{device},{rate},{low:+.1f},{high:+.1f}")


if __name__ == "__main__":
    main()
