#!/usr/bin/env python3
"""Writes tests/data/xlsx/dates1904_x15.xlsx: a workbook in the 1904 date system that, as Excel 2013 and
later do, also carries an x15:workbookPr element in the extension list after the sheets. Stored entries
with a fixed time stamp, so the file is the same on every run."""
import datetime
import sys
import zipfile

S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
T = R + "/"


def serial_1904(d):
    return (d - datetime.date(1904, 1, 1)).days


rows = [("Epoch", datetime.date(1904, 1, 1)), ("New year", datetime.date(2023, 1, 2)),
        ("Leap day", datetime.date(2024, 2, 29))]
strings = ["Event", "Date"] + [name for name, _ in rows]

cells = '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
for i, (name, day) in enumerate(rows):
    r = i + 2
    cells += (f'<row r="{r}"><c r="A{r}" t="s"><v>{i + 2}</v></c>'
              f'<c r="B{r}" s="1"><v>{serial_1904(day)}</v></c></row>')

parts = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/xl/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '</Types>',
    "_rels/.rels":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{T}officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<workbook xmlns="{S}" xmlns:r="{R}" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15" '
        'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">'
        '<workbookPr date1904="1" defaultThemeVersion="166925"/>'
        '<sheets><sheet name="Dates" sheetId="1" r:id="rId1"/></sheets>'
        '<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}">'
        '<x15:workbookPr chartTrackingRefBase="1"/></ext></extLst></workbook>',
    "xl/_rels/workbook.xml.rels":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{T}worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{T}sharedStrings" Target="sharedStrings.xml"/>'
        f'<Relationship Id="rId3" Type="{T}styles" Target="styles.xml"/></Relationships>',
    "xl/worksheets/sheet1.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<worksheet xmlns="{S}" xmlns:r="{R}"><dimension ref="A1:B{len(rows) + 1}"/>'
        f'<sheetData>{cells}</sheetData></worksheet>',
    "xl/sharedStrings.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<sst xmlns="{S}" count="{len(strings)}" uniqueCount="{len(strings)}">'
        + "".join(f"<si><t>{s}</t></si>" for s in strings) + "</sst>",
    "xl/styles.xml":
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<styleSheet xmlns="{S}"><cellXfs count="2"><xf numFmtId="0"/>'
        '<xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>',
}

out = sys.argv[1] if len(sys.argv) > 1 else "tests/data/xlsx/dates1904_x15.xlsx"
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    for name, text in parts.items():
        info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
        z.writestr(info, text.encode("utf-8"))
