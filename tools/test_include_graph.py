#!/usr/bin/python3
"""Tests of tools/include-graph on small trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.realpath(__file__)), "include-graph")


class IncludeGraphTest(unittest.TestCase):
    def run_on(self, files, roots=("Core", "App"), options=()):
        """Writes the files ({path: text}) into a fresh folder and runs the script on the roots."""
        with tempfile.TemporaryDirectory() as top:
            for path, text in files.items():
                full = os.path.join(top, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as file:
                    file.write(text)
            for root in roots:
                os.makedirs(os.path.join(top, root), exist_ok=True)
            arguments = [option.replace("{top}", top) for option in options]
            arguments += [os.path.join(top, root) for root in roots]
            return subprocess.run([sys.executable, SCRIPT] + arguments, capture_output=True, text=True,
                                  check=False)

    def test_graph_without_cycles_passes(self):
        result = self.run_on({
            "Core/Records/Ticket.h": "#pragma once\n",
            "Core/Board/Merge.h": '#include "Records/Ticket.h"\n',
            "Core/Board/Merge.cpp": '#include "Merge.h"\n#include "Merge.moc"\n',
            "App/Models/Board.cpp": '#include "Board/Merge.h"\n#include "Records/Ticket.h"\n',
            "App/main.cpp": '#include "Models/Board.h"\n',
            "App/Models/Board.h": "#pragma once\n",
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.stdout.splitlines(), [
            "App -> App/Models",
            "App/Models -> Core/Board, Core/Records",
            "Core/Board -> Core/Records",
            "Core/Records -> (nothing)",
        ])

    def test_cycles_fail_and_name_the_includes(self):
        cases = {
            "two folders": ({
                "Core/Records/Summary.cpp": '#include "Board/Folding.h"\n',
                "Core/Board/Folding.h": "#pragma once\n",
                "Core/Board/Merge.h": '#include "Records/Ticket.h"\n',
                "Core/Records/Ticket.h": "#pragma once\n",
            }, "Core/Board -> Core/Records -> Core/Board", [
                'Core/Board/Merge.h includes "Records/Ticket.h"',
                'Core/Records/Summary.cpp includes "Board/Folding.h"',
            ]),
            "three folders": ({
                "Core/A/a.h": '#include "B/b.h"\n',
                "Core/B/b.h": '#include "C/c.h"\n',
                "Core/C/c.h": '#include "A/a.h"\n',
            }, "Core/A -> Core/B -> Core/C -> Core/A", [
                'Core/A/a.h includes "B/b.h"',
                'Core/B/b.h includes "C/c.h"',
                'Core/C/c.h includes "A/a.h"',
            ]),
            "across libraries": ({
                "Core/Client/Error.h": '#include "Preview/Page.h"\n',
                "App/Preview/Page.h": '#include "Client/Error.h"\n',
            }, "App/Preview -> Core/Client -> App/Preview", [
                'App/Preview/Page.h includes "Client/Error.h"',
                'Core/Client/Error.h includes "Preview/Page.h"',
            ]),
            "through a moc include": ({
                "App/App/Shell.h": '#include "Models/Board.h"\n',
                "App/Models/Board.h": 'Q_MOC_INCLUDE("App/Shell.h")\n',
            }, "App/App -> App/Models -> App/App", [
                'App/App/Shell.h includes "Models/Board.h"',
                'App/Models/Board.h includes "App/Shell.h"',
            ]),
        }
        for name, (files, cycle, includes) in cases.items():
            with self.subTest(name):
                result = self.run_on(files)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertIn(f"error: include cycle: {cycle}", lines)
                for include in includes:
                    self.assertIn(f"  {include}", lines)

    def test_views_depend_on_the_types_and_files_they_name(self):
        files = {
            "App/Views/Controls/Icon.qml": "import QtQuick\nImage {}\n",
            "App/Views/Controls/Text.js": "function cut(s) { return s }\n",
            "App/Views/Ticket/Sheet.qml": 'import "../Controls/Text.js" as T\n// Card {} in a comment\nItem { property string s: "Card" }\n',
            "App/Views/Board/Card.qml": "import QtQuick\nItem { Icon {} }\n",
            "App/Views/Board/Main.qml": 'Loader { source: Qt.resolvedUrl("../Ticket/Sheet.qml") }\n',
        }
        result = self.run_on(files)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "App/Views/Board -> App/Views/Controls, App/Views/Ticket",
            "App/Views/Controls -> (nothing)",
            "App/Views/Ticket -> App/Views/Controls",
        ])
        files["App/Views/Controls/Icon.qml"] = "import QtQuick\nImage { Card {} }\n"
        result = self.run_on(files)
        self.assertEqual(result.returncode, 1)
        self.assertIn("error: include cycle: App/Views/Board -> App/Views/Controls -> App/Views/Board",
                      result.stderr.splitlines())
        self.assertIn('  App/Views/Controls/Icon.qml includes "Card"', result.stderr.splitlines())

    def test_an_include_that_leaves_its_folder_unnamed_fails(self):
        cases = {
            # Found only through a private include path of the other folder.
            "bare name of another folder's header": (
                {"App/App/Shell.cpp": '#include "Board.h"\n', "App/Models/Board.h": "#pragma once\n"},
                'App/App/Shell.cpp includes "Board.h"', "App/Models/Board.h"),
            # moc's output sits in the build tree, where nothing is beside it.
            "bare moc include of its own folder": (
                {"App/Models/Board.h": 'Q_MOC_INCLUDE("Member.h")\n', "App/Models/Member.h": "#pragma once\n"},
                'App/Models/Board.h includes "Member.h"', "App/Models/Member.h"),
        }
        for name, (files, include, found) in cases.items():
            with self.subTest(name):
                result = self.run_on(files)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"error: {include} by its bare name; it is {found}: name its folder", result.stderr)

    def test_the_readme_lists_every_folder_below_what_it_includes(self):
        tree = {
            "Core/Records/Ticket.h": "#pragma once\n",
            "Core/Board/Merge.h": '#include "Records/Ticket.h"\n',
            "App/Models/Board.h": '#include "Board/Merge.h"\n',
            "App/main.cpp": '#include "Models/Board.h"\n',
        }
        table = ["| folder | what it holds |", "|---|---|", "| `Core/` | the core |",
                 "| `Core/Records/` | records |", "| `Core/Board/`, `Core/Other/` | merging |",
                 "| `App/Models/` | models |", "| `App/main.cpp` | the executable |"]
        cases = {
            "in order": (table, []),
            "a folder missing": (table[:3] + table[4:], ["error: README.md's layout table has no row for Core/Records/"]),
            "a folder above what it includes": (
                table[:3] + [table[4], table[3]] + table[5:],
                ["error: README.md's layout table lists Core/Board/ above Core/Records/, which it includes"]),
            "the executable's folder first": (
                table[:3] + [table[6]] + table[3:6],
                ["error: README.md's layout table lists App/ above App/Models/, which it includes"]),
        }
        for name, (lines, errors) in cases.items():
            with self.subTest(name):
                files = dict(tree)
                files["README.md"] = "# Layout\n\n" + "\n".join(lines) + "\n"
                result = self.run_on(files, options=["--readme", "{top}/README.md"])
                self.assertEqual(result.stderr.splitlines(), errors)
                self.assertEqual(result.returncode, 1 if errors else 0)

    def test_a_missing_root_is_an_error(self):
        result = subprocess.run([sys.executable, SCRIPT, "/nonexistent/include-graph-root"],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("no folder /nonexistent/include-graph-root", result.stderr)


if __name__ == "__main__":
    unittest.main()
