"""A small writer of layered PSD files: just the records the fixtures need, raw (uncompressed) planes.

Layers are given bottom first. Each layer is a dict:
  name, rect (left, top, right, bottom), rgba (rows of (r, g, b, a) tuples, straight colour) or None,
  blend (4-letter key), opacity (0..255), clipping (0/1), hidden (bool), blocks (list of (key, bytes)),
  mask (optional: rect, default colour, rows of bytes).
A folder is {'folder': [children...], 'name', 'blend', 'opacity', ...}.
The composite is a list of rows of (r, g, b) tuples, written as the file's merged image.
"""
import struct


def u8(v): return struct.pack('>B', v)
def u16(v): return struct.pack('>H', v)
def i16(v): return struct.pack('>h', v)
def u32(v): return struct.pack('>I', v)
def i32(v): return struct.pack('>i', v)
def f32(v): return struct.pack('>f', v)
def f64(v): return struct.pack('>d', v)


def unicode_string(text):
    units = text.encode('utf-16-be')
    return u32(len(units) // 2) + units


def key_id(key):
    """A descriptor class or key: four characters written as length 0, or a longer name with its length."""
    raw = key.encode('ascii')
    return u32(0) + raw if len(raw) == 4 else u32(len(raw)) + raw


class Descriptor:
    def __init__(self, class_id, items, name=''):
        self.class_id, self.items, self.name = class_id, items, name

    def body(self):
        out = unicode_string(self.name) + key_id(self.class_id) + u32(len(self.items))
        for key, value in self.items:
            out += key_id(key) + value_bytes(value)
        return out


class Enum:
    def __init__(self, type_id, value): self.type_id, self.value = type_id, value


class Unit:
    def __init__(self, unit, value): self.unit, self.value = unit, value


def value_bytes(value):
    if isinstance(value, Descriptor): return b'Objc' + value.body()
    if isinstance(value, bool): return b'bool' + u8(1 if value else 0)
    if isinstance(value, Enum): return b'enum' + key_id(value.type_id) + key_id(value.value)
    if isinstance(value, Unit): return b'UntF' + value.unit.encode('ascii') + f64(value.value)
    if isinstance(value, int): return b'long' + i32(value)
    if isinstance(value, float): return b'doub' + f64(value)
    if isinstance(value, str): return b'TEXT' + unicode_string(value + '\0')
    raise TypeError(value)


def rgb_colour(r, g, b):
    return Descriptor('RGBC', [('Rd  ', float(r)), ('Grn ', float(g)), ('Bl  ', float(b))])


def pascal(text, pad):
    raw = text.encode('latin-1')[:255]
    out = u8(len(raw)) + raw
    while len(out) % pad: out += b'\0'
    return out


def block(key, data):
    if len(data) % 2: data += b'\0'
    return b'8BIM' + key.encode('ascii') + u32(len(data)) + data


def flatten(layers):
    """Records bottom first: a folder is its closing divider, its children, then the folder record."""
    out = []
    for layer in layers:
        if 'folder' in layer:
            out.append({'name': '</Layer group>', 'rect': (0, 0, 0, 0), 'rgba': None,
                        'blocks': [('lsct', u32(3))]})
            out.extend(flatten(layer['folder']))
            folder = dict(layer)
            folder.setdefault('rect', (0, 0, 0, 0))
            folder['rgba'] = None
            blend = layer.get('blend', 'pass')
            folder['blend'] = 'pass' if blend == 'pass' else blend
            folder['blocks'] = [('lsct', u32(1) + b'8BIM' + blend.encode('ascii'))] + layer.get('blocks', [])
            out.append(folder)
        else:
            out.append(layer)
    return out


def channels_of(layer):
    left, top, right, bottom = layer['rect']
    w, h = right - left, bottom - top
    planes = []
    rows = layer.get('rgba')
    if rows is not None and w > 0 and h > 0:
        for index, component in ((-1, 3), (0, 0), (1, 1), (2, 2)):
            data = bytes(rows[y][x][component] for y in range(h) for x in range(w))
            planes.append((index, data))
    else:
        for index in (-1, 0, 1, 2):
            planes.append((index, b''))
    mask = layer.get('mask')
    if mask:
        ml, mt, mr, mb = mask['rect']
        data = bytes(mask['rows'][y][x] for y in range(mb - mt) for x in range(mr - ml))
        planes.append((-2, data))
    return planes


def layer_record(layer, planes):
    left, top, right, bottom = layer['rect']
    out = i32(top) + i32(left) + i32(bottom) + i32(right) + u16(len(planes))
    for index, data in planes:
        out += i16(index) + u32(2 + len(data))
    flags = 2 if layer.get('hidden') else 0
    out += b'8BIM' + layer.get('blend', 'norm').encode('ascii') + u8(layer.get('opacity', 255))
    out += u8(layer.get('clipping', 0)) + u8(flags) + u8(0)
    extra = b''
    mask = layer.get('mask')
    if mask:
        ml, mt, mr, mb = mask['rect']
        data = i32(mt) + i32(ml) + i32(mb) + i32(mr) + u8(mask.get('default', 0)) + u8(0) + b'\0\0'
        extra += u32(len(data)) + data
    else:
        extra += u32(0)
    extra += u32(0)  # no blending ranges
    extra += pascal(layer.get('name', ''), 4)
    extra += block('luni', unicode_string(layer.get('name', '')))
    for key, data in layer.get('blocks', []):
        extra += block(key, data)
    return out + u32(len(extra)) + extra


def write(path, width, height, layers, composite):
    records = flatten(layers)
    infos = []
    data = b''
    for layer in records:
        planes = channels_of(layer)
        infos.append(layer_record(layer, planes))
        for _, plane in planes:
            data += u16(0) + plane
    info = i16(len(records)) + b''.join(infos) + data
    if len(info) % 2: info += b'\0'
    layer_info = u32(len(info)) + info
    section = layer_info + u32(0)  # no global mask
    out = b'8BPS' + u16(1) + b'\0' * 6 + u16(3) + u32(height) + u32(width) + u16(8) + u16(3)
    out += u32(0)  # colour mode data
    out += u32(0)  # image resources
    out += u32(len(section)) + section
    out += u16(0)
    for component in range(3):
        out += bytes(composite[y][x][component] for y in range(height) for x in range(width))
    with open(path, 'wb') as f:
        f.write(out)
