"""The demo's web file server: the built folder holds the help page, the user guide and a document
for every material of the demo data, and the server started by scripts/webserver hands each of
them out under the address the program builds (each path segment percent-encoded).

    check_webroot.py SOURCE_DIR WEBROOT ADDRESS PORT STATE_DIR
"""
import io
import re
import subprocess
import sys
import urllib.parse
import urllib.request
import zipfile

source, webroot, address, port, state = sys.argv[1:6]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def body_files():
    sql = open(f"{source}/db/demo.sql", encoding="utf-8").read()
    block = sql[sql.index("INSERT INTO `vex_methodology`"):]
    block = block[:block.index(";\n")]
    rows = re.findall(r"\(\d+, \d+, \d+, '(?:[^']|'')*', '((?:[^']|'')*)'\)", block)
    return [r.replace("''", "'") for r in rows]


def fetch(path):
    url = f"http://{address}:{port}/" + "/".join(
        urllib.parse.quote(segment, safe="") for segment in path.split("/"))
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.status, response.headers.get_content_type(), response.read()


def looks_right(name, data):
    if name.endswith(".pdf"):
        return data.startswith(b"%PDF-")
    if name.endswith(".docx"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return z.testzip() is None and "word/document.xml" in z.namelist()
    return len(data) > 0


files = body_files()
check(len(files) > 10, f"only {len(files)} materials found in db/demo.sql")

server = [f"{source}/scripts/webserver"]
subprocess.run(server + ["start", state, webroot, address, port], check=True)
try:
    status, kind, page = fetch("help10v3/index.htm")
    check(status == 200 and kind == "text/html", "the help page is not served as HTML")
    text = page.decode("utf-8")
    for heading in ("Вход в программу", "Выставление баллов", "Формирование протокола",
                    "Личные данные", "Методические материалы"):
        check(heading in text, f"the help page lacks the section {heading}")
    # What the page says of the windows is what they do: the password dialog has one box, and the
    # footer line has no click action.
    password = text[text.index('id="password"'):text.index('id="materials"')]
    check("дважды" not in password and "повтор" not in password,
          "the help page says the new password is typed twice; the dialog has one box")
    check("нижней строке окна)" not in text and "щелчок по нижней" not in text,
          "the help page says a click on the footer opens the site; it opens nothing")
    status, kind, guide = fetch("help10v3/help10v3.pdf")
    check(kind == "application/pdf" and guide.startswith(b"%PDF-") and len(guide) > 10000,
          "the user guide is not a PDF document")
    status, kind, releases = fetch("releases/")
    check(status == 200 and "build" in releases.decode("utf-8"), "no release page")
    for name in files:
        try:
            status, kind, data = fetch("MethodologyMaterials/" + name)
            check(status == 200 and looks_right(name, data), f"{name} is not a proper document")
        except Exception as error:  # a missing file is a 404
            failures.append(f"{name}: {error}")
finally:
    subprocess.run(server + ["stop", state], check=True)

for failure in failures:
    print("FAIL:", failure)
print(f"{len(files)} materials checked, {len(failures)} failures")
sys.exit(1 if failures else 0)
