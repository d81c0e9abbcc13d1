"""The examples of the README's "Use" section, run exactly as written: every
Python code block of the section, in order, in one interpreter, from a
scratch folder that sees the repository's examples/ folder. A README whose
calls no longer work fails here."""
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def use_blocks():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Use\n(.*?)(?=^## )", readme, re.S | re.M)
    assert section, "README.md has no \"## Use\" section"
    return re.findall(r"^```python\n(.*?)^```", section.group(1), re.S | re.M)


def test_the_use_section_covers_the_main_jobs():
    code = "\n".join(use_blocks())
    for call in ("deanonymise", "to_encrypted_archive", "restore_encrypted_redaction_session",
                 "extract_docx_text_json", "plan_docx_text_batch", "rewrite_docx_text_native",
                 "plan_docx_restoration_json", "inspect_pdf_json", "rewrite_pdf_raster_from_detections_json",
                 "assemble_static_search_package_bytes", "from_prepared_package_bytes"):
        assert call in code, call


def test_the_use_section_runs_as_written(tmp_path):
    os.symlink(ROOT / "examples", tmp_path / "examples")
    script = "\n\n".join(f"# --- block {i}\n{block}" for i, block in enumerate(use_blocks()))
    (tmp_path / "use.py").write_text(script, encoding="utf-8")
    run = subprocess.run([sys.executable, "use.py"], cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr[-4000:]
    out = run.stdout
    # The printed lines the README quotes.
    assert "Dear [PERSON_1], your IBAN [IBAN_1] is on file." in out
    assert "[PERSON_case-17_1] called about the invoice. Please write back to [PERSON_case-17_1]." in out
    assert "'[PERSON_letter-1_1]'\n'[ADDRESS_letter-1_1]\\n'\n'Dresden, [DATE_letter-1_1]'\n" in out
    for name in ("letter.redacted.docx", "notice.redacted.pdf", "default.vkpkg"):
        assert (tmp_path / name).stat().st_size > 0
