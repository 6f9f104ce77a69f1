var desc='<table width="750" background="http://img03.taobaocdn.com/imgextra/i3/bag-detail.jpg"><tr><td>·«²¼°üÏ¸½Ú</td></tr></table>';
